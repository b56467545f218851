// The fields of each KVX instruction record, once, in file order. A visitor gives each kind of
// field its meaning: the tagged writer and reader of 32-bit files, the untagged writer and
// reader of 16-bit files (coordinates and angles converted), and the clearer. Writers see the
// record const and take values; readers and the clearer see it mutable and fill it.
//
// The kinds of field a visitor answers:
//   Sequence(fn)                 items closed by 255 (16-bit: fn alone)
//   Item(tag, fn)                one tagged item (16-bit: fn alone)
//   OptionalItem(tag, present, fn)  written when present; a reader sets present
//   EitherItem(tag, other, second, fn)  written under `other` when second; read under both
//   ItemWhen(cond, tag, fn)      written when cond holds; a tagged reader takes it whenever met
//   U8 I16 I32 Pad8              plain fields
//   Enum8(v, most)               a byte up to most: written 255 beyond it, read 0 beyond it
//   Enum16(v, most)              a word from 0 to most, 0 beyond it either way
//   Bytes(p, n) KeptString(text, most) FontStyle(word)
//   Words(list, most, writeReason, readReason)  a count of at most `most` and the words
//   Flag(v)                      a byte: written 1 or 0, read as 1 only for 1
//   When(cond, fn)               fields present when cond holds (the clearer visits them all)
//   Coord Angle Point Rect ScopeBox Transform Path String  values that the forms store apart
//   Style(style, bounds)         a style sub-record; tiles relative to bounds (16-bit)
//   Chars CountedPoints Characters Clip ClipOption TintKind Tabs  compound fields
// and kShort, true for the 16-bit form where the layouts differ.
#pragma once

#include "kvxrecords.h"
#include "stylerecords.h"

#include <array>
#include <concepts>
#include <type_traits>

// B is the layout T, const or not.
template <class B, class T>
concept KvxLayoutOf = std::same_as<std::remove_const_t<B>, T>;

// ---- sub-records

template <class V> void KvxFontRefFields(V& v, KvxLayoutOf<KvxFontRefLayout> auto& f, bool withAngle) {
    v.I16(f.font);
    v.Coord(f.size);
    v.When(withAngle, [&] { v.Angle(f.angle); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxCharInfoLayout> auto& c) {
    v.I16(c.flags);
    v.When(c.flags & 0x03, [&] { v.I16(c.font); });
    v.When(c.flags & 0x04, [&] { v.Coord(c.size); });
    v.When(c.flags & 0x08, [&] { v.Angle(c.angle); });
    v.When(c.flags & 0x30, [&] { v.Style(c.style, nullptr); });
    v.When(c.flags & 0x40, [&] { v.Coord(c.dx); });
    v.When(c.flags & 0x80, [&] { v.Coord(c.dy); });
}

template <class V> void KvxRectPairFields(V& v, KvxLayoutOf<KvxRectPair> auto& p) {
    v.Flag(p.present);
    v.When(p.present, [&] {
        v.Rect(p.first);
        v.Rect(p.second);
    });
}

// The fields the end instructions patch, from the patch offsets on.
template <class V> void KvxPagePatchFields(V& v, KvxLayoutOf<KvxBeginPageLayout> auto& b) {
    v.I32(b.flags);
    v.ScopeBox(b.box);
    v.I32(b.endOffset);
    v.I16(b.objects);
    v.I32(b.total);
}

template <class V> void KvxLayerPatchFields(V& v, KvxLayoutOf<KvxBeginLayerLayout> auto& b) {
    v.I32(b.flags);
    v.I32(b.value);
}

template <class V> void KvxGroupPatchFields(V& v, KvxLayoutOf<KvxBeginGroupLayout> auto& b) {
    v.ScopeBox(b.box);
    v.I16(b.objects);
    v.I32(b.total);
    v.I32(b.endOffset);
}

template <class V> void KvxProcedurePatchFields(V& v, KvxLayoutOf<KvxBeginProcedureLayout> auto& b) {
    v.I32(b.flags);
    v.ScopeBox(b.box);
    v.I32(b.endOffset);
    v.I16(b.objects);
    v.I32(b.total);
}

// ---- instruction bodies

// The paragraph of 16-bit files: fewer fields, the others fixed (kvx16records.cpp).
template <class V> void KvxShortParagraphFields(V& v, KvxLayoutOf<KvxParagraphLayout> auto& p);

template <class V, class B>
requires std::same_as<std::remove_const_t<B>, std::monostate>
void KvxFields(V&, B&) {}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxCommentLayout> auto& b) {
    v.Item(1, [&] { v.String(b.text, false); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginPageLayout> auto& b) {
    v.Item(1, [&] {
        v.I16(b.page);
        KvxPagePatchFields(v, b);
    });
    v.Item(2, [&] { v.Transform(b.transform); });
    v.Item(3, [&] { KvxRectPairFields(v, b.rects); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginLayerLayout> auto& b) {
    v.Item(1, [&] {
        v.I16(b.page);
        v.I16(b.layer);
        KvxLayerPatchFields(v, b);
        v.String(b.name, false);
    });
    v.Item(2, [&] { v.Transform(b.transform); });
    v.Item(3, [&] { KvxRectPairFields(v, b.rects); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginGroupLayout> auto& b) {
    v.Item(1, [&] { KvxGroupPatchFields(v, b); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginProcedureLayout> auto& b) {
    v.Item(1, [&] { KvxProcedurePatchFields(v, b); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginTextStreamLayout> auto& b) {
    v.Item(1, [&] {
        v.U8(b.flag);
        v.Pad8();
        v.Rect(b.rect);
        v.I16(b.word1);
        v.I16(b.word2);
        v.I32(b.word3);
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginEmbeddedLayout> auto& b) {
    v.Item(1, [&] {
        v.I32(b.key);
        v.I32(b.value);
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxCharsLayout> auto& b) {
    v.Item(1, [&] { v.Chars(b); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxEllipseLayout> auto& b) {
    v.Item(1, [&] { v.Style(b.style, &b.bounds); });
    v.Item(2, [&] {
        v.Point(b.centre);
        v.Coord(b.width);
        v.Coord(b.height);
        v.Angle(b.start);
        v.Angle(b.end);
        v.Angle(b.rotation);
        v.U8(b.pie);
        v.Rect(b.bounds);
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxPolyCurveLayout> auto& b) {
    v.Item(1, [&] { v.Style(b.style, &b.bounds); });
    v.Item(2, [&] { v.Path(b.path); });
    v.Item(3, [&] { v.Rect(b.bounds); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxRectangleLayout> auto& b) {
    v.Item(1, [&] { v.Style(b.style, &b.bounds); });
    v.Item(2, [&] {
        v.Point(b.centre);
        v.Coord(b.width);
        v.Coord(b.height);
        // The corner radius is of the angle class: 32 bits, as angles are kept.
        v.Angle(b.radius);
        v.Angle(b.rotation);
        v.Rect(b.bounds);
    });
}

// The 16-bit form stores the rectangles moved to the origin (see its codec).
template <class V> void KvxFields(V& v, KvxLayoutOf<KvxDrawImageLayout> auto& b) {
    v.Item(1, [&] { v.Style(b.style, nullptr); });
    v.Item(2, [&] {
        v.Rect(b.bounds);
        v.Rect(b.imageRect);
        v.Transform(b.placement);
        v.I16(b.imageKind);
        v.I16(b.image);
        v.I16(b.source);
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginTextObjectLayout> auto& b) {
    v.Item(1, [&] { v.I16(b.word); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxBeginTextGroupLayout> auto& b) {
    v.Item(1, [&] { v.Style(b.style, &b.bounds); });
    v.Item(2, [&] { v.Transform(b.transform); });
    v.Item(3, [&] { v.Rect(b.bounds); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxCharStyleLayout> auto& b) {
    v.Item(1, [&] { v.Style(b.style, nullptr); });
    v.Item(2, [&] { KvxFontRefFields(v, b.font, true); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxSimpleWideTextLayout> auto& b) {
    v.Item(1, [&] { v.Style(b.style, nullptr); });
    v.Item(2, [&] {
        KvxFontRefFields(v, b.font, true);
        v.Transform(b.transform);
    });
    v.Item(3, [&] { v.Chars(b.chars); });
    v.Item(4, [&] { v.Rect(b.bounds); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxAddClipLayout> auto& b) {
    v.Item(1, [&] { v.Clip(b.area); });
    v.Item(2, [&] {
        v.ClipOption(b.options[0]);
        v.ClipOption(b.options[1]);
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxPushMappingLayout> auto& b) {
    v.Item(1, [&] {
        v.Rect(b.picture);
        v.Rect(b.target);
    });
}

// SetGlobalTransfo writes tag 2, AddGlobalTransfo tag 1; readers take either.
template <class V> void KvxFields(V& v, KvxLayoutOf<KvxGlobalTransformLayout> auto& b) {
    v.EitherItem(1, 2, v.code == kKvxSetGlobalTransfo, [&] { v.Transform(b.transform); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxTextFrameLayout> auto& b) {
    v.Item(1, [&] { v.CountedPoints(b.outline); });
    v.Item(2, [&] {
        v.Point(b.point);
        v.Transform(b.transform);
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxCharInfoLayout> auto& b, int) {
    v.Item(1, [&] { KvxFields(v, b); });
}

template <class V> void KvxFontPairFields(V& v, auto& second, auto& third) {
    v.I16(second);
    v.I16(third);
}

// Two coordinates and an angle.
template <class V> void KvxPlaceFields(V& v, auto& place) {
    v.Coord(place[0]);
    v.Coord(place[1]);
    v.Angle(place[2]);
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxParagraphLayout> auto& p) {
    if constexpr (V::kShort) {
        KvxShortParagraphFields(v, p);
        return;
    } else {
        v.Item(1, [&] { v.Style(p.style, nullptr); });
        v.Item(2, [&] { KvxFontRefFields(v, p.font, false); });
        v.OptionalItem(11, p.fontPair, [&] { KvxFontPairFields(v, p.font2, p.font3); });
        v.Item(3, [&] { KvxPlaceFields(v, p.item3); });
        v.Item(4, [&] { v.Enum8(p.mode, 5); });
        v.Item(5, [&] {
            for (auto& spacing : p.spacing)
                v.I32(spacing);
            v.Enum8(p.spacingUnit, 2);
            for (auto& e : p.entries) {
                v.U8(e.flag);
                v.I32(e.first);
                v.I32(e.second);
            }
        });
        v.Item(6, [&] { v.Tabs(p.tabs); });
        v.Item(7, [&] {
            v.Flag(p.bullet);
            v.When(p.bullet, [&] {
                v.U8(p.bulletFlag);
                KvxFontRefFields(v, p.bulletFont, false);
                v.I16(p.bulletChar);
                KvxPlaceFields(v, p.bulletPlace);
                v.Style(p.bulletStyle, nullptr);
            });
        });
        v.OptionalItem(12, p.bulletFontPair, [&] { KvxFontPairFields(v, p.bulletFont2, p.bulletFont3); });
        v.Item(8, [&] {
            for (auto& value : p.item8)
                v.Coord(value);
        });
        v.Item(9, [&] {
            v.U8(p.item9Flags[0]);
            v.U8(p.item9Flags[1]);
            for (auto& value : p.item9Plain)
                v.I32(value);
            v.Coord(p.item9Coord);
        });
        v.Item(10, [&] {
            v.Flag(p.item10);
            v.When(p.item10, [&] {
                KvxFontRefFields(v, p.item10Font, false);
                KvxPlaceFields(v, p.item10Place);
                v.I32(p.item10Value);
            });
        });
        v.OptionalItem(13, p.extraFontPair, [&] { KvxFontPairFields(v, p.extraFont2, p.extraFont3); });
    }
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxCharactersLayout> auto& b) {
    v.Item(1, [&] { v.Characters(b); });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxPushTintLayout> auto& b) {
    v.Item(1, [&] {
        v.TintKind(b.kind);
        v.Pad8();
        // The 16-bit form keeps six of the nine words.
        if constexpr (V::kShort) {
            for (int i : {0, 1, 2, 6, 7, 8})
                v.I16(b.words[i]);
        } else {
            for (auto& word : b.words)
                v.I16(word);
        }
        v.I32(b.key);
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxJumpLayout> auto& b) {
    v.Item(1, [&] { v.I32(b.target); });
}

// The body of an instruction (CharInfo's fields stand in an item of their own).
template <class V, class Body> void KvxBodyFields(V& v, Body& body) {
    if constexpr (KvxLayoutOf<Body, KvxCharInfoLayout>)
        KvxFields(v, body, 0);
    else
        KvxFields(v, body);
}

// ---- resource records

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxScreenLayout> auto& s) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.Enum16(s.spotFunction, 3);
            v.I16(s.frequency);
            v.I32(s.parameter);
            v.Angle(s.angle);
            v.U8(s.flag);
        });
        // The catalogue name of spot function 3.
        v.ItemWhen(s.spotFunction == 3, 2, [&] { v.KeptString(s.name, 149); });
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxPenLayout> auto& p) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.Coord(p.width);
            v.I16(p.stretch);
            v.Angle(p.nibAngle);
            v.Transform(p.nib);
        });
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxLineStyleKey> auto& style) {
    v.Sequence([&] { v.Item(1, [&] { v.Bytes(style.data(), 2); }); });
}

// "rota": not tagged.
template <class V, class Ids>
requires std::same_as<std::remove_const_t<Ids>, std::array<int16_t, 2>>
void KvxArrowPairFields(V& v, Ids& ids) {
    v.I16(ids[0]);
    v.I16(ids[1]);
}

template <class V> void KvxDashFields(V& v, auto& dashes) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.Words(dashes, kOutlineMaxDashes, "too many dash lengths", "dash count out of range");
        });
    });
}

template <class V> void KvxOutlineRecordFields(V& v, auto& ids) {
    v.Sequence([&] {
        v.Item(1, [&] {
            for (auto& id : ids)
                v.I16(id);
        });
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxArrowheadLayout> auto& a) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.Path(a.path);
            v.Coord(a.value);
        });
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxFontLayout> auto& f) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.KeptString(f.name, 32);
            v.FontStyle(f.style);
        });
        v.Item(2, [&] { v.Bytes(f.classification, sizeof f.classification); });
    });
}

// "plns": not tagged.
template <class V> void KvxFields(V& v, KvxLayoutOf<KvxLensProcedureLayout> auto& l) {
    v.I16(l.sourceKind);
    v.I16(l.sourcePage);
    v.I16(l.sourceId);
    v.I32(l.sourceStart);
    v.I32(l.sourceEnd);
    v.Rect(l.bounds);
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxImageInfoLayout> auto& info) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.I16(info.kind);
            v.I16(info.storage);
            v.I32(info.size);
            v.I32(info.size2);
        });
    });
}
