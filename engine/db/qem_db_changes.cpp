// Change marks, time stamps and record-status mode; the database's own undo
// history of single cells and the record images of the project's undo stack.

#include <cstring>
#include <ctime>

#include "engine/db/calc/ole_date.h"
#include "engine/db/qem_db.h"
#include "util/core/zu_profile.h"

namespace {

// With neither key in the profile, element times are stamped (0 suppresses nothing) and the time
// stamp field is mostly skipped (1), so the two defaults point opposite ways.
struct StampSettings {
    int32_t noTimeStampDb;
    int32_t noTimeStampDbEx;
};

const StampSettings& Stamping()
{
    // The profile is read at the first call and kept for the life of the process; a later change
    // to either key has no effect until restart.
    static const StampSettings settings{
        ZuProfile::GetInt(QStringLiteral("QemSystem"), QStringLiteral("NoTimeStampDb"), 0),
        ZuProfile::GetInt(QStringLiteral("QemSystem"), QStringLiteral("NoTimeStampDbEx"), 1)};
    return settings;
}

// Seconds since 1970 as the status list keeps them: unsigned 32 bits, good
// until 2106 (a signed word would turn to 1901 in 2038).
uint32_t Now32() { return static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))); }

}  // namespace

// A record number below 1 still marks the database as modified, but the element time and the time
// stamp field need a real record. While suppressRecordChange_ is set nothing at all is noted, not
// even the count.
void QemDb::MarkRecordChanged(int32_t r)
{
    if (suppressRecordChange_) return;
    // SetModified restarts the count unless tracking is suppressed, so it
    // counts the changes made while it is.
    ++recordChangeCount_;
    SetModified(true);
    if (r >= 0 && IsRecordStatusMode() && r < static_cast<int32_t>(status_.size())) {
        // A positive changeClock_ wins over the system time, so records changed under one clock
        // value carry the same stamp.
        status_[static_cast<size_t>(r)].time =
            changeClock_ > 0 ? static_cast<uint32_t>(changeClock_) : Now32();
        // changes_ is only created in record-status mode. Elsewhere an empty vector stays empty,
        // and the size test further down then skips the mark.
        if (changes_.empty()) changes_.assign(static_cast<size_t>(slots_), 0);
        if (r < static_cast<int32_t>(changes_.size())) changes_[static_cast<size_t>(r)] |= 1;
    }
    if (r < 1) return;
    if (r < static_cast<int32_t>(changes_.size())) changes_[static_cast<size_t>(r)] |= 1;
    if (!owner_) return;
    const bool stampingLayer = owner_->IsLinked() || owner_->GetLinkRecordWord() != 0;
    if (Stamping().noTimeStampDb == 0 || stampingLayer) {
        owner_->SetElmTimeOf(elmType_, r, changeClock_);
        if (elmType_ == 1) owner_->SetElmTimeOf(11, r, changeClock_);
    }
    // With noTimeStampDbEx at 1 the cell is written only if statusSwitch2_ is set, or if elmType_
    // is 3 and the layer counts as a stamping layer.
    if (Stamping().noTimeStampDbEx != 0 && statusSwitch2_ == 0 && (elmType_ != 3 || !stampingLayer)) return;
    const int32_t stampField = FindField(QStringLiteral("@TimeStamp@"));
    QemDbField* field = GetField(stampField);
    // A raw 8-byte double is copied into the cell, so a field of that name with another value size
    // has to be left alone.
    if (!field || field->GetValueSize() != 8) return;
    if (uint8_t* cell = field->GetCellPtr(r)) {
        const double now =
            OleDate::FromTime(changeClock_ > 0 ? changeClock_ : static_cast<int64_t>(std::time(nullptr)));
        std::memcpy(cell, &now, 8);
    }
}

// Gives 0 outside record-status mode or when the space cannot be reserved. Asking for fewer than
// one record succeeds and changes nothing.
int QemDb::AppendStatusRecords(int32_t n, int32_t templ)
{
    if (!IsRecordStatusMode()) return 0;
    if (n < 1) return 1;
    if (!ReserveRecords(n)) return 0;
    const int32_t slotCount = slots_;
    if (static_cast<int32_t>(status_.size()) < count_ + 1) status_.resize(static_cast<size_t>(count_) + 1);
    for (int32_t k = 0; k < n; ++k) {
        QemDbRecordInfo info;
        info.status = 1;
        info.time = Now32();
        info.recordId = TakeRecordId();
        // status_ is indexed by record number, so it is brought to exactly count_ + 1 entries
        // before the push. With 3 records it holds indexes 0 to 3, and the new entry lands at 4,
        // the number the record gets below.
        status_.resize(static_cast<size_t>(count_) + 1);
        status_.push_back(info);
        // Slot S is the spare row: it holds no values.
        const int32_t source = templ >= 0 && templ < slotCount ? templ : slotCount;
        ++count_;
        CopyRecordEx(count_, source, 1);
    }
    SetModified(true);
    return 1;
}

// Undo.

void QemDb::SetUndoDepth(int32_t depth)
{
    undoDepth_ = std::max(depth, 0);
    undoEnabled_ = undoDepth_ != 0 ? 1 : 0;
}

// Saves the value the cell holds now, so it has to run before the new value is written. A nonzero
// join puts the entry into the newest group, which makes several cells one undo step.
void QemDb::RecordUndo(int32_t f, int32_t r, int join)
{
    const QemDbField* field = GetField(f);
    if (!field || !IsRecordInRange(r)) return;
    UndoEntry entry;
    entry.field = f;
    entry.record = r;
    // Text is saved as characters, not as the cell's pool offset, because CompactStringPool gives
    // texts new offsets. The tag tells the two forms apart.
    if (field->Type == kFieldString && field->GetStringPool()) {
        const auto* text = static_cast<const char16_t*>(field->GetValuePtr(r));
        if (!text) return;
        const size_t n = std::char_traits<char16_t>::length(text) + 1;
        entry.tag = 1;
        entry.bytes.resize(n * 2);
        std::memcpy(entry.bytes.data(), text, n * 2);
    } else {
        const uint8_t* cell = field->GetCellPtr(r);
        entry.tag = 2;
        if (cell) entry.bytes.assign(cell, cell + field->GetValueSize());
    }
    // A group is stored as the index of its first entry in undo_. Opening one ends the redo
    // history; a join with no group present opens one as well.
    if (!join || undoGroups_.empty()) {
        redo_.clear();
        redoGroups_.clear();
        undoGroups_.push_back(static_cast<int32_t>(undo_.size()));
    }
    undo_.push_back(std::move(entry));
    if (undoDepth_ == 0) {
        ClearUndo();
        return;
    }
    // Drops the oldest group and shifts the other starts. With depth 2 and starts 0, 3, 5, entries
    // 0 to 2 go and the starts become 0 and 2.
    if (static_cast<int32_t>(undoGroups_.size()) > undoDepth_) {
        const int32_t second = undoGroups_[1];
        undo_.erase(undo_.begin(), undo_.begin() + second);
        undoGroups_.erase(undoGroups_.begin());
        for (int32_t& start : undoGroups_) start -= second;
    }
}

void QemDb::DropLastUndo()
{
    if (!undo_.empty()) undo_.pop_back();
    if (!undoGroups_.empty()) undoGroups_.pop_back();
}

void QemDb::ClearUndo()
{
    undo_.clear();
    undoGroups_.clear();
    redo_.clear();
    redoGroups_.clear();
}

// Layout in 32-bit words: a fixed mark, total size, record number and field count, then for each
// field its number, its length and the value bytes. One 4-byte value gives 16 + 8 + 4 = 28 bytes.
// A null list takes all fields.
QByteArray QemDb::MakeRecordImage(int32_t r, const std::vector<int32_t>* list) const
{
    if (!IsRecordInRange(r)) return {};
    std::vector<std::pair<int32_t, int32_t>> kept;  // field, length
    const auto consider = [this, r, &kept](int32_t f) {
        if (const QemDbField* field = GetField(f)) {
            const int32_t length = field->GetValueByteSize(r);
            if (length > 0) kept.emplace_back(f, length);
        }
    };
    if (list)
        for (int32_t f : *list) consider(f);
    else
        for (int32_t f = 0; f < GetFieldCount(); ++f) consider(f);
    if (kept.empty()) return {};
    int64_t total = 16;
    // Summed in 64 bits so that an oversized record is noticed before the total is narrowed to the
    // 32-bit size word.
    for (const auto& [f, length] : kept) total += 8 + int64_t{length};
    if (total > INT32_MAX) return {};
    QByteArray image(static_cast<qsizetype>(total), '\0');
    char* p = image.data();
    const auto put = [&p](int32_t v) {
        std::memcpy(p, &v, 4);
        p += 4;
    };
    put(6221);
    put(static_cast<int32_t>(total));
    put(r);
    put(static_cast<int32_t>(kept.size()));
    for (const auto& [f, length] : kept) {
        put(f);
        put(length);
        // Without a value pointer the bytes stay zero, and the position still moves on by the
        // announced length.
        if (const void* value = GetField(f)->GetValuePtr(r))
            std::memcpy(p, value, static_cast<size_t>(length));
        p += length;
    }
    return image;
}
