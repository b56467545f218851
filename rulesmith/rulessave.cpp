// Writing rules files. The whole file is put together in memory in the order the format has
// always had (prefix, header, paths, style mappings, packet area, record tables, name tables),
// then written to a temporary file in the target's folder and moved over the target, so that a
// failed save never destroys the file that was there.
#include "netpath.h"
#include "packets.h"
#include "rulesfile.h"
#include "rulesrecords.h"

#include "support/bytes.h"
#include "win32/kernel_save.h"

#include <cstring>
#include <new>
#include <string>

namespace rulesmith {

namespace {

// As a signed word this is -2, so it lies outside the non-negative ids that the writer looks up in
// the model.
constexpr int16_t kSettingsNameId = static_cast<int16_t>(0xFFFE);
constexpr const char* kSettingsName = "Initial Setting"; // the first 15 characters of "Initial Settings"
// 18 + 122 = 140, the file position of the first byte after the header.
constexpr uint32_t kPathsOffset = kRulesPrefixSize + kRulesHeaderSize;
// Announces the second path. ReadPaths compares with the same value, so the two must stay equal.
constexpr uint32_t kPublicationMark = 0xFFFFFFFFu;

// A name table being built: entries of word id and text, found again by id and text.
class NameTableBuilder {
  public:
    // The byte offset of the entry with this id and text (case-insensitively), added when new.
    uint16_t Enter(int16_t id, const std::string& text) {
        // Both id and text must match, so one name under two ids makes two entries. When only the
        // case differs, the spelling entered first is kept.
        for (const NameEntry& e : entries_)
            if (e.id == id && lstrcmpiA(e.text.c_str(), text.c_str()) == 0) return e.offset;
        // The cast may cut the offset once the table has grown past 64 KB, but RulesWriter::Enter
        // refuses a name table of that size, so a cut offset does not reach a file.
        NameEntry entry{id, static_cast<uint16_t>(size_), text};
        // Id, text and NUL: a four-letter name at offset 2 takes 7 bytes, and the next entry
        // starts at 9. This must match what AppendTo writes, or the offsets handed out would miss
        // their entries.
        size_ += 2 + text.size() + 1;
        entries_.push_back(entry);
        return entry.offset;
    }
    bool Empty() const { return entries_.empty(); }
    size_t Size() const { return size_; }
    void AppendTo(support::ByteWriter& w) const {
        w.U16(static_cast<uint32_t>(entries_.size()));
        for (const NameEntry& e : entries_) {
            w.I16(e.id);
            w.CString(e.text);
        }
    }

  private:
    std::vector<NameEntry> entries_;
    // Starts at 2 for the count word in front of the entries. That keeps offset 0 free to mean "no
    // name".
    size_t size_ = 2;
};

// Records of one table, encoded as they come.
struct TableBuilder {
    std::vector<uint8_t> bytes;
    uint32_t count = 0;

    // The record is taken by value because the field list needs pointers to members that are not
    // const. `count` doubles as the index of the next record, which is how other tables refer to
    // it.
    template <typename Record> bool Add(Record record, uint32_t size) {
        size_t at = bytes.size();
        bytes.resize(at + size, 0);
        auto fields = RecordFields(record);
        ++count;
        return EncodeFields(bytes.data() + at, size, fields.data()) == 0;
    }
};

// Everything of the file but the prefix and header, and the header's entries.
class RulesWriter {
  public:
    RulesWriter(const LogicModel& model, RuleSet& rules) : model_(model), rules_(rules) {
        // Reserves 140 zero bytes for prefix and header, so that positions in out_ are already the
        // final file positions. WriteHeader fills them in at the end.
        out_.Fill(0, kPathsOffset);
    }

    // The order is binding. The rule records copy the block lengths and offsets that
    // WritePacketArea sets, name tables are complete only after BuildTables, and the header can be
    // encoded only when the last table has its place.
    int Write(const std::vector<RuleRecord*>& ruleList, const char* publicationPath) {
        WritePaths(publicationPath);
        WriteStyleMappings();
        if (int code = WritePacketArea(ruleList)) return code;
        if (int code = BuildTables(ruleList)) return code;
        if (int code = LayOutTables()) return code;
        return WriteHeader();
    }

    const std::vector<uint8_t>& Bytes() const { return file_; }

  private:
    // Table offsets in the file count from the header, not from the start of the file, hence the
    // 18 bytes taken off.
    uint32_t HeaderRelative() const { return static_cast<uint32_t>(out_.size()) - kRulesPrefixSize; }

    void WritePaths(const char* publicationPath) {
        size_t start = out_.size();
        // The leading word, which ReadPaths steps over.
        out_.U32(0);
        // Without a loaded logic the path is written as an empty text and not left out, because
        // the reader expects the first text in any case.
        out_.CString(NetworkForm(model_.IsLogicLoaded() ? model_.Path().c_str() : ""));
        if (publicationPath && *publicationPath) {
            out_.U32(kPublicationMark);
            out_.CString(NetworkForm(publicationPath));
        }
        // 140 - 18 = 122: the paths come directly after the header.
        header_.paths.offset = kPathsOffset - kRulesPrefixSize;
        header_.paths.size = static_cast<uint16_t>(out_.size() - start);
    }

    static std::string NetworkForm(const char* path) {
        char unc[MAX_PATH];
        // Puts the path itself into the buffer, cut to 259 characters and a NUL, before the
        // conversion gets to replace it.
        lstrcpynA(unc, path, sizeof unc);
        LocalToUncPath(path, unc, sizeof unc);
        return unc;
    }

    void WriteStyleMappings() {
        // No mappings, no table: size 0 in the header tells the reader that it is absent. This
        // table is laid out here and not in LayOutTables because it comes before the packet area.
        if (rules_.styleMappings.empty()) return;
        TableBuilder table;
        for (const StyleMapping& record : rules_.styleMappings)
            table.Add(record, kStyleMappingSize);
        Enter(header_.styleMappings, table);
    }

    // Re-encodes a block into the packet area; false when it holds a kind that cannot be written.
    // `written` gets the number of packets written after the head.
    bool WriteBlock(BlockDesc& desc, size_t areaStart, uint16_t& written) {
        // Cleared first, so that an absent block ends up with length 0, which in a rule record
        // means "no block", and not with values from an earlier save.
        desc.fileLength = 0;
        desc.fileOffset = 0;
        written = 0;
        if (!desc.block) return true;
        std::vector<uint8_t> bytes;
        written = 0;
        uint32_t at = 0;
        // desc.count leaves out the head, so the walk takes one packet more than it says.
        for (uint32_t i = 0; i <= desc.count; ++i) {
            if (at + kPacketHeadSize > desc.length) return false;
            const uint8_t* packet = desc.block + at;
            uint16_t size = PacketSizeOf(packet);
            // The minimum size also keeps the walk moving: a packet of size 0 would leave `at`
            // where it is.
            if (size < kPacketHeadSize || at + size > desc.length) return false;
            at += size;
            // The head is exempt from skipping, since a block cannot be read back without it.
            if (i > 0 && FateOfKind(PacketKindOf(packet)) == PacketFate::Skip) continue;
            if (!EncodePacket(packet, size, bytes)) return false;
            if (i > 0) ++written;
        }
        if (bytes.size() < kBlockHeadSize || bytes.size() > 0xFFFF) return false;
        // Corrects the count in the encoded head, low byte first, at the place where ReadRuleBlock
        // reads it. With three packets after the head and one skipped, bytes 5 and 6 become 2 and
        // 0.
        bytes[5] = static_cast<uint8_t>(written);
        bytes[6] = static_cast<uint8_t>(written >> 8);
        desc.fileLength = static_cast<uint16_t>(bytes.size());
        // Measured from the start of the packet area, as ReadRuleBlock expects its offset.
        desc.fileOffset = static_cast<uint32_t>(out_.size() - areaStart);
        out_.Bytes(bytes.data(), bytes.size());
        return true;
    }

    int WritePacketArea(const std::vector<RuleRecord*>& ruleList) {
        size_t start = out_.size();
        // Runs parallel to ruleList: entry i holds the packet counts of rule i's begin and end
        // blocks, which BuildTables picks up by the same index.
        written_.assign(ruleList.size(), {0, 0});
        for (size_t i = 0; i < ruleList.size(); ++i) {
            RuleRecord* rule = ruleList[i];
            // A null rule ends the save here, which is why BuildTables can use the list without
            // testing for it.
            if (!rule || !WriteBlock(rule->begin, start, written_[i].first) ||
                !WriteBlock(rule->end, start, written_[i].second))
                return kRulesFormatError;
        }
        if (rules_.settings.block.count != 0 && !WriteBlock(rules_.settings.block, start, settingsWritten_))
            return kRulesFormatError;
        uint64_t size = out_.size() - start;
        // With no blocks at all, both header fields stay 0. The reader takes a packet size of 0 as
        // "no packet area" and does not check the offset.
        if (size) {
            header_.packetOffset = static_cast<uint32_t>(start - kRulesPrefixSize);
            header_.packetSize = static_cast<uint32_t>(size);
        }
        return kRulesOk;
    }

    bool ElementText(int16_t element, std::string& out) const {
        // Ids from 0 up are the model's own; negative ones stand for names kept in the rule set's
        // pool. Attributes are told apart in the same way below.
        const char* name = element >= 0 ? model_.ElementName(static_cast<uint16_t>(element))
                                        : PoolName(rules_.elementPool, element);
        if (name) out = name;
        return name != nullptr;
    }

    void EnterElementName(int16_t element) {
        std::string name;
        // An element without a name gets no entry and does not stop the save. Its id still stands
        // in the records, and ElementNameOf returns null for it when the file is read.
        if (ElementText(element, name)) elementNames_.Enter(element, name);
    }

    uint16_t EnterAttributeName(int16_t attribute) {
        const char* name = attribute >= 0 ? model_.AttributeName(static_cast<uint16_t>(attribute))
                                          : PoolName(rules_.attributePool, attribute);
        // Offset 0 says that there is no name; the reader's TextAt turns it into an empty text.
        return name ? attributeNames_.Enter(attribute, name) : 0;
    }

    uint16_t EnterValueName(const AttributeCondition& c) {
        std::string name;
        // The model can name a value only when attribute and value are both its own and the value
        // is not free text. Otherwise the text comes from the value pool, even under a model
        // attribute.
        if (c.attribute >= 0 && c.value >= 0 && !c.freeText) {
            if (!model_.AttributeValueName(static_cast<uint16_t>(c.attribute), static_cast<uint16_t>(c.value),
                                           name))
                return 0;
        } else {
            const char* pooled = PoolName(rules_.valuePool, c.value);
            if (!pooled) return 0;
            name = pooled;
        }
        return valueNames_.Enter(c.value, name);
    }

    uint16_t EnterRulePath(const char* path) {
        if (!path || !*path) return 0;
        char unc[MAX_PATH];
        lstrcpynA(unc, path, sizeof unc);
        int kind = 0;
        char probe[MAX_PATH];
        lstrcpynA(probe, path, sizeof probe);
        // A path already in UNC form is stored as it is, others are converted first. The
        // classification works on a copy of its own, so `unc` keeps the path.
        if (!ClassifyNetPath(probe, sizeof probe, &kind) || kind != kNetPathUnc)
            LocalToUncPath(path, unc, sizeof unc);
        // Rule paths share the id 0, so they are told apart by text alone, and rules with the same
        // path share one entry.
        return rulePaths_.Enter(0, unc);
    }

    bool WriteRule(const RuleRecord& rule, std::pair<uint16_t, uint16_t> written) {
        RuleTableRecord record;
        record.contextCount = rule.contextCount;
        // Taken before this rule adds its contexts, so it is the index of the first of them. With
        // 7 contexts in the table and 2 to add, the record says first 7, count 2. Contexts of one
        // rule must therefore be added without others in between.
        record.firstContext = static_cast<uint16_t>(contexts_.count);
        bool ok = true;
        for (uint16_t i = 0; i < rule.contextCount; ++i) {
            const ContextEntry& entry = rule.context[i];
            EnterElementName(entry.element);
            ContextRecord context{entry.element, entry.conditionCount,
                                  static_cast<uint16_t>(conditions_.count)};
            ok = ok && contexts_.Add(context, kContextRecordSize);
            for (uint16_t c = 0; c < entry.conditionCount; ++c) {
                const AttributeCondition& condition = entry.conditions[c];
                // This `written` hides the parameter of the same name inside the loop; the packet
                // counts used further down are the parameter's. The index of the value reference
                // is read before that reference is added, and as one is added per condition,
                // condition n refers to value reference n.
                ConditionRecord written{condition.attribute, EnterAttributeName(condition.attribute),
                                        static_cast<uint16_t>(valueReferences_.count), condition.freeText,
                                        condition.options};
                ValueReference reference{condition.value, EnterValueName(condition)};
                ok = ok && conditions_.Add(written, kConditionRecordSize) &&
                     valueReferences_.Add(reference, kValueReferenceSize);
            }
        }
        EnterElementName(rule.element);
        record.pathOffset = EnterRulePath(rule.path);
        record.beginCount = written.first;
        record.beginLength = rule.begin.fileLength;
        record.beginOffset = rule.begin.fileOffset;
        record.endCount = written.second;
        record.endLength = rule.end.fileLength;
        record.endOffset = rule.end.fileOffset;
        record.role = rule.role;
        record.blockFlags = static_cast<uint8_t>(rule.beginFlags | rule.endFlags);

        // The frame flag is tested before the character flag, and a rule with neither is a
        // paragraph rule. The choice of counter below and KindRank use the same order and must
        // change together with this, or an index would count rules that lie in another table.
        TableBuilder& table = rule.flags & kRuleFrame       ? frameRules_
                              : rule.flags & kRuleCharacter ? characterRules_
                                                            : paragraphRules_;
        uint16_t& counted = rule.flags & kRuleFrame       ? index_.frameCount
                            : rule.flags & kRuleCharacter ? index_.characterCount
                                                          : index_.paragraphCount;
        // Counts in the open index, which is why BuildTables adds an index to its table only after
        // the last of its rules.
        ++counted;
        return ok && table.Add(record, kRuleRecordSize);
    }

    // The order in which an index's rules are read back.
    static int KindRank(uint8_t flags) { return flags & kRuleFrame ? 0 : flags & kRuleCharacter ? 1 : 2; }

    void OpenIndex(int16_t element) {
        // The current table sizes become the starts of the index's three runs. Rules added from
        // now on land there in sequence, so a start and a count are enough to find them.
        index_ = ElementRuleIndex();
        index_.element = element;
        index_.firstFrame = static_cast<uint16_t>(frameRules_.count);
        index_.firstCharacter = static_cast<uint16_t>(characterRules_.count);
        index_.firstParagraph = static_cast<uint16_t>(paragraphRules_.count);
        indexOpen_ = true;
    }

    int BuildTables(const std::vector<RuleRecord*>& ruleList) {
        if (rules_.hasRoleTable) {
            // The head goes in front with the number of roles in its element field: two roles give
            // 3 entries, 12 bytes. An empty role table still gets its head, so the reader sees a
            // table and sets hasRoles_.
            roles_.Add(RoleEntry{static_cast<int16_t>(rules_.roles.size()), 0, 0}, kRoleEntrySize);
            for (const RoleEntry& entry : rules_.roles) {
                EnterElementName(entry.element);
                roles_.Add(entry, kRoleEntrySize);
            }
        }
        bool ok = true;
        for (size_t i = 0; i < ruleList.size(); ++i) {
            const RuleRecord* rule = ruleList[i];
            // Nothing to place it by: refused, never left out of the file unsaid.
            if (rule->contextCount == 0 || !rule->context) return kRulesFormatError;
            // An index gives back its rules frames first, then characters, then paragraphs: a
            // rule that would come back before the one above it in the list starts an index of
            // its own, so the list reads back in its order.
            int rank = KindRank(rule->flags);
            // Example: for one element, a character rule (rank 1) followed by a frame rule (rank
            // 0) opens a second index, while frame, character, paragraph share one. Equal ranks
            // stay together too. For the first rule indexOpen_ is false, so the other two tests
            // are not reached.
            if (!indexOpen_ || rule->element != index_.element || rank < indexRank_) {
                if (indexOpen_) ok = ok && indexes_.Add(index_, kIndexRecordSize);
                OpenIndex(rule->element);
            }
            indexRank_ = rank;
            ok = ok && WriteRule(*rule, written_[i]);
        }
        // The loop stores an index only when the next one opens, so the last is still pending. An
        // empty rule list has none open and writes no index table.
        if (indexOpen_) ok = ok && indexes_.Add(index_, kIndexRecordSize);
        const InitialSettings& settings = rules_.settings;
        // The same test decides in WritePacketArea whether the settings block is written, so the
        // record exists just when its block does.
        if (settings.block.count != 0) {
            SettingsRecord record{settings.carried, settingsWritten_, settings.block.fileLength,
                                  settings.block.fileOffset};
            ok = ok && settings_.Add(record, kSettingsRecordSize);
            settingsNames_.Enter(kSettingsNameId, kSettingsName);
        }
        return ok ? kRulesOk : kRulesFormatError;
    }

    // Appends a table and enters it in the header; false when it passes its 16-bit fields.
    bool Enter(TableRef& ref, const TableBuilder& table) {
        // An empty table leaves its header entry at size 0, which reads as absent.
        if (table.bytes.empty()) return true;
        // Both limits come from the header's 16-bit fields. For rules of 24 bytes the size is
        // reached first: 2730 records take 65520 bytes and fit, 2731 take 65544 and are refused.
        if (table.bytes.size() > 0xFFFF || table.count > 0xFFFF) return false;
        ref.offset = HeaderRelative();
        ref.size = static_cast<uint16_t>(table.bytes.size());
        ref.count = static_cast<uint16_t>(table.count);
        return out_.Bytes(table.bytes.data(), table.bytes.size());
    }

    bool Enter(TableRef& ref, const NameTableBuilder& names) {
        // Tested by entries and not by size, because even a table without entries has a size of 2.
        // The count is not set here: it travels in the table's first word, not in the header.
        if (names.Empty()) return true;
        if (names.Size() > 0xFFFF) return false;
        ref.offset = HeaderRelative();
        ref.size = static_cast<uint16_t>(names.Size());
        names.AppendTo(out_);
        return out_.ok();
    }

    int LayOutTables() {
        // Each call places its table at the current end of out_, so this sequence is the order in
        // the file. The reader goes by the header's offsets and does not depend on it. The first
        // refusal stops the chain.
        bool ok = Enter(header_.roles, roles_) && Enter(header_.frameRules, frameRules_) &&
                  Enter(header_.contexts, contexts_) && Enter(header_.characterRules, characterRules_) &&
                  Enter(header_.conditions, conditions_) &&
                  Enter(header_.valueReferences, valueReferences_) &&
                  Enter(header_.paragraphRules, paragraphRules_) && Enter(header_.settings, settings_) &&
                  Enter(header_.index, indexes_) && Enter(header_.elementNames, elementNames_) &&
                  Enter(header_.attributeNames, attributeNames_) && Enter(header_.valueNames, valueNames_) &&
                  Enter(header_.settingsNames, settingsNames_) && Enter(header_.rulePaths, rulePaths_);
        header_.roles.count = 0; // the role table has no count field
        return ok && out_.ok() ? kRulesOk : kRulesFormatError;
    }

    int WriteHeader() {
        // Takes the buffer out of out_, so nothing can be appended afterwards; this has to be the
        // last step of Write.
        std::vector<uint8_t> bytes = out_.Take();
        RulesFilePrefix prefix;
        auto prefixFields = PrefixFields(prefix);
        auto first = HeaderFieldsFirst(header_);
        auto second = HeaderFieldsSecond(header_);
        // Both header lists are encoded from the same starting address, as their offsets count
        // from the start of the header: the first fills bytes 0 to 57, the second 58 to 121.
        bool ok = EncodeFields(bytes.data(), kRulesPrefixSize, prefixFields.data()) == 0 &&
                  EncodeFields(bytes.data() + kRulesPrefixSize, kRulesHeaderSize, first.data()) == 0 &&
                  EncodeFields(bytes.data() + kRulesPrefixSize, kRulesHeaderSize, second.data()) == 0;
        file_ = std::move(bytes);
        return ok ? kRulesOk : kRulesFormatError;
    }

    const LogicModel& model_;
    // Not const, because WriteBlock stores file lengths and offsets in the block descriptors of
    // the rule set.
    RuleSet& rules_;
    support::ByteWriter out_;
    std::vector<uint8_t> file_; // the finished file
    RulesFileHeader header_;
    TableBuilder roles_, frameRules_, contexts_, characterRules_, conditions_, valueReferences_,
        paragraphRules_, settings_, indexes_;
    NameTableBuilder elementNames_, attributeNames_, valueNames_, settingsNames_, rulePaths_;
    ElementRuleIndex index_;
    bool indexOpen_ = false;
    int indexRank_ = 0;                                  // of the last rule of the open index
    std::vector<std::pair<uint16_t, uint16_t>> written_; // packets written of each rule's blocks
    uint16_t settingsWritten_ = 0;
};

int WriteAside(const char* path, const std::vector<uint8_t>& bytes) {
    // The last error says why a save failed, for the message.
    return SaveWholeFile(path, "tgm", bytes.data(), static_cast<DWORD>(bytes.size())) ? kRulesOk
                                                                                      : kRulesFormatError;
}

} // namespace

int SaveRulesFile(const LogicModel& model, RuleSet& rules, const std::vector<RuleRecord*>& ruleList,
                  const char* path, const char* publicationPath) {
    // Checked before the writer is built, so a missing path leaves the rule set's descriptors
    // unchanged. A save that fails later may already have updated some of them.
    if (!path || !*path) return kRulesFormatError;
    try {
        RulesWriter writer(model, rules);
        if (int code = writer.Write(ruleList, publicationPath)) return code;
        // Reached only with the complete file in memory, so an error while building it does not
        // touch the disk.
        return WriteAside(path, writer.Bytes());
    } catch (const std::bad_alloc&) {
        return kRulesNoMemory;
    }
}

} // namespace rulesmith
