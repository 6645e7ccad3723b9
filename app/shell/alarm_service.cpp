/*
 * Keeps the alarm texts and beep kind in one process-wide table and plays them from a timer. Other
 * code fills the table through AlarmTextSlots, and AlarmService::Cycle reads it on each tick,
 * beeps, and hands at most one text to the speaker. The two sides share nothing but that table,
 * whose lock is held for a single read or write at a time.
 */
#include "app/shell/alarm_service.h"

#include <QtCore/QTimerEvent>
#include <QtWidgets/QApplication>
#include <array>
#include <mutex>

#include "app/shell/kiv_message_box.h"

#ifdef KIV_HAVE_CANBERRA
#include <canberra.h>
#endif

namespace {

struct Slots {
    std::mutex lock;
    std::array<QString, AlarmTextSlots::kKinds> texts;
    int beepType = 0;
};

// Built on first use, which C++ makes safe between threads.
Slots& TheSlots()
{
    static Slots table;
    return table;
}

// Indexed by AlarmKind, so the rows must stay in the enum's order; the last row also serves
// unknown kinds.
const AlarmTexts kTexts[AlarmTextSlots::kKinds] = {
    {u"座礁注意", u"aground!", u"ざしょうきけん"},
    {u"衝突注意", u"conflict!", u"しょうとつきけん"},
    {u"ユーザーマーク注意", u"user mark!", u"ゆーざー　まーく"},
    {u"航路逸脱！", u"deviating!", u"こうろ　いつだつ"},
    {u"WP接近", u"Way Point!", u"うぇい　ぽいんと"},
    {u"GPS受信・測位不良！", u"GPS failure!", u"じーぴーえす　ふちょう"},
    {u"！！！！！！！！！", u"", u""},
};

#ifdef KIV_HAVE_CANBERRA
class CanberraBeeper : public AlarmBeeper {
public:
    CanberraBeeper() { ca_context_create(&context_); }
    ~CanberraBeeper() override
    {
        if (context_) ca_context_destroy(context_);
    }
    void Beep(int kind) override
    {
        // The freedesktop sound theme's events for the message-beep kinds.
        static const char* const kIds[] = {"bell", "dialog-question", "dialog-information", "dialog-warning",
                                           "dialog-error"};
        // Kinds count from 1 and the table from 0: kind 4 plays kIds[3], "dialog-warning".
        if (kind < 1 || kind > 5) return;
        if (!context_ ||
            ca_context_play(context_, 0, CA_PROP_EVENT_ID, kIds[kind - 1], nullptr) != CA_SUCCESS)
            QApplication::beep();
    }

private:
    ca_context* context_ = nullptr;
};
#else
class BellBeeper : public AlarmBeeper {
public:
    void Beep(int kind) override
    {
        if (kind >= 1 && kind <= 5) QApplication::beep();
    }
};
#endif

}  // namespace

// Unknown kinds are ignored, and a text of 70 characters keeps its first 60.
void AlarmTextSlots::SetText(int kind, const QString& text)
{
    if (kind < 0 || kind >= kKinds) return;
    Slots& s = TheSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    s.texts[size_t(kind)] = text.left(kCopyChars);
}

QString AlarmTextSlots::Text(int kind)
{
    if (kind < 0 || kind >= kKinds) return {};
    Slots& s = TheSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.texts[size_t(kind)];
}

void AlarmTextSlots::SetBeepType(int type)
{
    Slots& s = TheSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    s.beepType = type;
}

int AlarmTextSlots::BeepType()
{
    Slots& s = TheSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.beepType;
}

void AlarmTextSlots::Reset()
{
    Slots& s = TheSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    for (QString& t : s.texts) t.clear();
    s.beepType = 0;
}

// Both -1 and 7 give row 6, so the reference is valid for any kind.
const AlarmTexts& AlarmTextsOf(int kind)
{
    return kTexts[kind < 0 || kind >= AlarmTextSlots::kKinds ? AlarmTextSlots::kKinds - 1 : kind];
}

std::unique_ptr<AlarmBeeper> MakeDesktopBeeper()
{
#ifdef KIV_HAVE_CANBERRA
    return std::make_unique<CanberraBeeper>();
#else
    return std::make_unique<BellBeeper>();
#endif
}

AlarmService::AlarmService(std::unique_ptr<AlarmBeeper> beeper, Speaker speaker)
    : beeper_(std::move(beeper)), speaker_(std::move(speaker))
{
}

AlarmService::~AlarmService() = default;

// The first cycle comes after 1.5 s, not at once.
void AlarmService::Start() { timer_.start(kCycleMs, this); }

void AlarmService::Stop() { timer_.stop(); }

bool AlarmService::Cycle()
{
    const int type = AlarmTextSlots::BeepType();
    // Setting a beep type later doesn't restart the timer; that takes another Start.
    if (type < 0) {
        Stop();
        return false;
    }
    // Quiet keeps the timer running and position_ unchanged, so speech later resumes with the next
    // slot in turn.
    if (type == 0) return true;
    if (beeper_) beeper_->Beep(type);
    // Ten looks over six slots wrap round and reach each slot at least once. From position 4 with
    // just slot 2 filled, the looks go 4, 5, 0, 1, 2.
    for (int look = 0; look < kLooks; ++look) {
        const int slot = (position_ + look) % kSpokenKinds;
        const QString text = AlarmTextSlots::Text(slot);
        if (!text.isEmpty()) {
            if (speaker_) speaker_(text);
            // Moves past the spoken slot, so one text can't keep the others waiting; after slot 5
            // comes 0.
            position_ = (slot + 1) % kSpokenKinds;
            break;
        }
    }
    return true;
}

void AlarmService::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == timer_.timerId())
        Cycle();
    else
        QObject::timerEvent(e);
}
