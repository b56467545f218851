// The fields of each KVX record (instructions, their sub-records, resource records), once, in
// file order: one list per layout, shared by both record forms where they differ only in how
// coordinates, angles and tags are stored. A visitor gives each kind of field its meaning: the
// tagged writer and reader of 32-bit files, the untagged writer and reader of 16-bit files
// (coordinates and angles converted), and the clearer. Writers see the record const and take
// values; readers and the clearer see it mutable and fill it.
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
//   Style(style, bounds)         the style sub-record; tiles relative to bounds (16-bit)
//   Value                        a value of 32 bits stored in 16 in the 16-bit form
//   Fixed(v, value) Unstored(list, values)  fields the form does not store: read as given
//   Clip Spacing                 the clip area sub-record; the paragraph spacing of 16-bit files
//   Chars CountedPoints Characters ClipOption Operation Tabs Stops TextureParams Texture
//   TileSize FillKind FountainType FountainBlend Flag16 Low4 Low16 NonZero8 Clamp8
//   LensKind LensSecondColour StyleFlags ClipKind ColourModel ColourPalette ColourValues
//                                the compound and mapped fields
// and kShort, true for the 16-bit form where the layouts differ.
#pragma once

#include "clrmain.h"
#include "kvxrecords.h"
#include "stylerecords.h"

#include <array>
#include <concepts>
#include <type_traits>

// B is the layout T, const or not.
template <class B, class T>
concept KvxLayoutOf = std::same_as<std::remove_const_t<B>, T>;

// ---- the fields both forms write and read alike (the visitors of each form add the rest)

constexpr uint8_t kKvxStyleParts = kKvxStyleFill | kKvxStyleOutline | kKvxStyleLens | kKvxStyleContainer;

struct KvxCommonWriter {
    KvxLayoutWriter* w;
    int code = 0;

    // A colour of no model (as a reader takes model bytes 10 and 11) cannot be stored.
    void ColourModel(uint16_t model) {
        if (model > 9) w->Fail("colour model that cannot be stored");
        w->U8(model <= 9 ? model : 255);
    }
    void ColourPalette(uint16_t kind) { w->U8(kind >= 1 && kind <= 6 ? kind : 0); }
    void ColourValues(const ColorRecord& c) { KvxWriteColorValues(w, c); }

    void Codes(const std::vector<int16_t>& codes) {
        for (int16_t c : codes)
            w->I16(c);
    }
    template <typename F> void When(bool present, F fields) {
        if (present) fields();
    }
    void U8(uint32_t v) { w->U8(v); }
    void I16(int32_t v) { w->I16(v); }
    void I32(int32_t v) { w->I32(v); }
    void Pad8() { w->U8(0); }
    void Flag(bool v) { w->U8(v ? 1 : 0); }
    void ClipOption(int16_t option) { w->I16(option == 0 ? 1 : option == 1 ? 2 : 0); }
    void Low4(uint16_t flags) { w->I16(flags & 0xF); }
    void Low16(int32_t v) { w->I32(v & 0xFFFF); }
    void NonZero8(int32_t v) { w->U8(v != 0 ? 1 : 0); }
    void TextureParams(const std::vector<std::array<int16_t, 4>>& params) {
        if (params.size() > 12) w->Fail("too many texture parameters");
        w->I16(static_cast<int32_t>(params.size()));
        for (const auto& p : params)
            for (int16_t v : p)
                w->I16(v);
    }
    void FountainType(int16_t type) { w->I16(type >= 1 && type <= 4 ? type - 1 : 0); }
    void FountainBlend(int16_t blend) { w->I16(blend >= 0 && blend <= 2 ? blend : 3); }
    void Flag16(int16_t v) { w->I16(v != 0 ? 1 : 0); }
    void Stops(const std::vector<KvxFountainStopLayout>& stops) {
        if (stops.size() > kFountainMaxStops) w->Fail("too many fountain stops");
        w->I16(static_cast<int32_t>(stops.size()));
        for (const KvxFountainStopLayout& s : stops) {
            w->I16(s.colour);
            w->I16(s.position);
        }
    }
    bool LensKind(uint8_t kind) {
        const int fileKind = KvxLensKindToFile(kind);
        if (fileKind < 0) {
            w->Fail("lens kind that cannot be stored");
            return false;
        }
        w->U8(static_cast<uint32_t>(fileKind));
        return true;
    }
    bool StyleFlags(uint8_t flags) {
        if (flags & ~kKvxStyleParts) {
            w->Fail("style part that cannot be stored");
            return false;
        }
        w->U8(flags);
        return true;
    }
    bool ClipKind(int16_t kind) {
        const int code = KvxClipKindToFile(kind);
        if (code < 0) {
            w->Fail("clip area kind that cannot be stored");
            return false;
        }
        w->I16(code);
        return true;
    }
    void Enum8(uint8_t v, uint8_t most) { w->U8(v <= most ? v : 255); }
    void Enum16(int16_t v, int16_t most) { w->I16(v >= 0 && v <= most ? v : 0); }
    void Bytes(const void* data, size_t n) { w->Bytes(data, n); }
    void KeptString(const std::string& text, size_t) { w->String(text, true); }
    void Words(const std::vector<int16_t>& words, size_t most, const char* writeReason, const char*) {
        if (words.size() > most) w->Fail(writeReason);
        w->I16(static_cast<int32_t>(words.size()));
        Codes(words);
    }
    void Characters(const KvxCharactersLayout& b) {
        if (b.codes.size() != b.values.size() || b.codes.size() > INT32_MAX / 4)
            w->Fail("characters that cannot be stored");
        w->I32(static_cast<int32_t>(b.codes.size()));
        Codes(b.codes);
        for (int32_t v : b.values)
            w->I16(v);
    }
};

struct KvxCommonReader {
    KvxLayoutReader* r;
    int code = 0;

    // Model bytes 10 and 11 are read as no model; answers the byte.
    uint8_t ColourModel(uint16_t& model) {
        const uint8_t stored = r->U8();
        if (stored > 11) r->Fail("colour model out of range");
        model = stored <= 9 ? stored : 0;
        return stored;
    }
    void ColourPalette(uint16_t& kind) {
        const uint8_t stored = r->U8();
        kind = stored <= 6 ? stored : 0;
    }

    template <typename F> void When(bool present, F fields) {
        if (present) fields();
    }
    template <typename T> void U8(T& v) { v = static_cast<T>(r->U8()); }
    template <typename T> void I16(T& v) { v = static_cast<T>(r->I16()); }
    template <typename T> void I32(T& v) { v = static_cast<T>(r->I32()); }
    void Pad8() { r->U8(); }
    template <typename T> void Flag(T& v) { v = static_cast<T>(r->U8() == 1); }
    void ClipOption(int16_t& option) { option = r->I16() == 2 ? 1 : 0; }
    void Low4(uint16_t& flags) { flags = static_cast<uint16_t>(r->I16() & 0xF); }
    void Low16(int32_t& v) { v = r->I32() & 0xFFFF; }
    void NonZero8(int32_t& v) { v = r->U8(); }
    void TextureParams(std::vector<std::array<int16_t, 4>>& params) {
        int16_t n = r->I16();
        if (n < 0 || n > 12) {
            r->Fail("texture parameter count out of range");
            return;
        }
        params.resize(static_cast<size_t>(n));
        for (auto& p : params)
            for (int16_t& v : p)
                v = r->I16();
    }
    void FountainType(int16_t& type) {
        const int16_t stored = r->I16();
        if (stored < 0 || stored > 3) r->Fail("fountain type out of range");
        type = static_cast<int16_t>(stored + 1);
    }
    void FountainBlend(int16_t& blend) {
        blend = r->I16();
        if (blend < 0 || blend > 3) r->Fail("fountain blend out of range");
    }
    void Flag16(int16_t& v) { v = r->I16() == 1 ? 1 : 0; }
    void Stops(std::vector<KvxFountainStopLayout>& stops) {
        int16_t n = r->I16();
        if (n < 0 || n > kFountainMaxStops) {
            r->Fail("fountain stop count out of range");
            return;
        }
        stops.resize(static_cast<size_t>(n));
        for (KvxFountainStopLayout& s : stops) {
            s.colour = r->I16();
            s.position = r->I16();
        }
    }
    bool LensKind(uint8_t& kind) {
        const int stored = KvxLensKindFromFile(r->U8());
        if (stored < 0) {
            r->Fail("lens kind out of range");
            return false;
        }
        kind = static_cast<uint8_t>(stored);
        return true;
    }
    bool StyleFlags(uint8_t& flags) {
        flags = r->U8() & (kKvxStyleParts | kKvxStyleMarker);
        if (flags & kKvxStyleMarker) {
            r->Fail("style with a marker");
            return false;
        }
        return true;
    }
    bool ClipKind(int16_t& kind) {
        const int stored = KvxClipKindFromFile(r->I16());
        if (stored < 0) {
            r->Fail("clip area kind out of range");
            return false;
        }
        kind = static_cast<int16_t>(stored);
        return true;
    }
    void Enum8(uint8_t& v, uint8_t most) {
        const uint8_t stored = r->U8();
        v = stored <= most ? stored : 0;
    }
    void Enum16(int16_t& v, int16_t most) {
        const int16_t stored = r->I16();
        v = stored >= 0 && stored <= most ? stored : 0;
    }
    void Bytes(void* data, size_t n) { r->Bytes(data, n); }
    void KeptString(std::string& text, size_t most) {
        text = r->String(true);
        if (text.size() > most) text.resize(most);
    }
    void Words(std::vector<int16_t>& words, size_t most, const char*, const char* readReason) {
        int16_t n = r->I16();
        if (n < 0 || static_cast<size_t>(n) > most) {
            r->Fail(readReason);
            return;
        }
        r->Words(n, &words);
    }
    void Characters(KvxCharactersLayout& b) {
        int32_t n = r->I32();
        if (n < 0 || !r->ok() || static_cast<uint64_t>(n) * 4 > r->remaining()) {
            r->Fail("character count past its record");
            return;
        }
        r->Words(n, &b.codes);
        std::vector<int16_t> values = r->Words(n);
        b.values.assign(values.begin(), values.end());
    }
};

// ---- sub-records

template <class V> void KvxTileFields(V& v, auto& t, int kind) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.TileSize(t, kind);
            v.I16(t.xOffset);
            v.I16(t.yOffset);
            v.I16(t.stagger);
            v.Low4(t.flags);
        });
    });
}

// Not tagged, the same in both record forms.
template <class V> void KvxFields(V& v, KvxLayoutOf<KvxTextureLayout> auto& t) {
    v.NonZero8(t.value);
    v.Low16(t.first);
    v.I16(t.second);
    for (auto& name : t.names)
        v.KeptString(name, 32);
    v.TextureParams(t.params);
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxFillLayout> auto& f) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.FillKind(f.kind);
            v.When(f.kind == kFillUniform, [&] {
                v.Sequence([&] {
                    v.Item(1, [&] {
                        v.I16(f.colour);
                        v.I16(f.screen);
                    });
                });
            });
            v.When(f.kind == kFillFountain, [&] {
                v.Sequence([&] {
                    v.Item(1, [&] {
                        v.FountainType(f.type);
                        v.I16(f.screen);
                        v.I16(f.edgePad);
                        v.Angle(f.angle);
                        v.Value(f.centreX);
                        v.Value(f.centreY);
                        v.I16(f.steps);
                        v.FountainBlend(f.blend);
                        // The 16-bit form does not store the mid-point.
                        if constexpr (V::kShort) {
                            v.Fixed(f.midFlag, 1);
                            v.Fixed(f.midPoint, 50);
                        } else {
                            v.Flag16(f.midFlag);
                            v.I16(f.midPoint);
                        }
                    });
                    v.Item(2, [&] { v.Stops(f.stops); });
                });
            });
            v.When(f.kind == kFillPostScript, [&] {
                v.Sequence([&] {
                    v.Item(1, [&] {
                        v.I32(f.atom);
                        v.Words(f.params, kPostScriptFillParams, "too many PostScript parameters",
                                "PostScript parameter count out of range");
                    });
                    v.Item(2, [&] { v.KeptString(f.name, 149); });
                });
            });
            v.When(f.kind == kFillMonoBitmap1 || f.kind == kFillMonoBitmap2, [&] {
                v.Sequence([&] {
                    v.Item(1, [&] {
                        v.I16(f.id);
                        KvxTileFields(v, f.tile, f.kind);
                        v.I16(f.colour);
                        v.I16(f.colour2);
                        v.I16(f.screen);
                    });
                });
            });
            v.When(f.kind == kFillColorBitmap || f.kind == kFillVector || f.kind == kFillTexture, [&] {
                v.Sequence([&] {
                    v.Item(1, [&] {
                        v.I16(f.id);
                        KvxTileFields(v, f.tile, f.kind);
                        v.Rect(f.area);
                        v.When(f.kind == kFillTexture, [&] { v.Texture(f.texture); });
                    });
                });
            });
        });
    });
}

// Lens kinds 3 and 4 and the items after the first are not in the 16-bit form.
template <class V> void KvxFields(V& v, KvxLayoutOf<KvxLensLayout> auto& l) {
    v.Sequence([&] {
        v.Item(1, [&] {
            if (!v.LensKind(l.kind)) return;
            v.When(l.kind == 1, [&] {
                v.Operation(l.operation);
                v.I16(l.parameter);
                v.I16(l.colour);
                v.I16(l.procedure);
            });
            v.When(l.kind == 2 || (!V::kShort && l.kind == 3), [&] {
                v.I16(l.parameter);
                v.I16(l.procedure);
            });
            v.When(!V::kShort && l.kind == 4, [&] {
                v.Clamp8(l.mode, 2);
                v.I16(l.colour);
                v.Clamp8(l.mode2, 2);
                v.I16(l.colour2);
                v.I16(l.procedure);
            });
        });
        if constexpr (!V::kShort) {
            v.ItemWhen(l.kind == 1, 2, [&] { v.LensSecondColour(l); });
            v.Item(3, [&] {
                v.I32(l.valueA);
                v.I32(l.valueB);
                v.I32(l.originX);
                v.I32(l.originY);
            });
        }
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxStyleLayout> auto& s) {
    if (!v.StyleFlags(s.flags)) return;
    v.When(s.flags & kKvxStyleFill, [&] { KvxFields(v, s.fill); });
    v.When(s.flags & kKvxStyleOutline, [&] { v.Sequence([&] { v.Item(1, [&] { v.I16(s.outline); }); }); });
    v.When(s.flags & kKvxStyleLens, [&] { KvxFields(v, s.lens); });
    v.When(s.flags & kKvxStyleContainer, [&] {
        v.Sequence([&] {
            v.Item(1, [&] {
                v.I16(s.container);
                v.U8(s.containerFlag);
            });
        });
    });
}

template <class V> void KvxFields(V& v, KvxLayoutOf<KvxClipLayout> auto& c) {
    if (!v.ClipKind(c.kind)) return;
    v.When(c.kind == 3, [&] { v.Rect(c.rect); });
    v.When(c.kind == 4, [&] { v.Path(c.polygon); });
    v.When(c.kind == 1 || c.kind == 2, [&] {
        v.Coord(c.low);
        v.Coord(c.high);
    });
}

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
        v.Operation(b.kind);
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

// Readers refuse the YIQ and Lab models: such colours are stored as RGB.
inline ColorRecord KvxStorableColour(const ColorRecord& colour) {
    ColorRecord c = colour;
    if (c.model == kModelYiq || c.model == kModelLab) ClrConvertModel(&c, kModelRgb, &colour);
    return c;
}

// "rclr": the model and palette kind, then the values of the model (model 0 has none).
template <class V> void KvxFields(V& v, KvxLayoutOf<ColorRecord> auto& c) {
    v.Sequence([&] {
        v.Item(1, [&] {
            v.ColourModel(c.model);
            v.ColourPalette(c.paletteKind);
        });
        v.ItemWhen(c.model != kModelNone, 2, [&] { v.ColourValues(c); });
    });
}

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
