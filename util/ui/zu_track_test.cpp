#include "util/ui/zu_track.h"

#include <gtest/gtest.h>

#include <QtWidgets/QWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

std::string Joined()
{
    std::string s;
    for (const auto& e : g_log) s += (s.empty() ? "" : " ") + e;
    return s;
}

// Records every hook the stack calls, so a sequence can be compared as text.
class RecTool : public ZuTrack {
public:
    RecTool(std::string name, int level, bool busy = false, bool canEnd = true)
        : ZuTrack(level), name_(std::move(name)), canEnd_(canEnd)
    {
        SetBusy(busy);
    }
    ~RecTool() override { g_log.push_back(name_ + ".del"); }
    bool CanEnd() override
    {
        g_log.push_back(name_ + ".canEnd");
        return canEnd_;
    }
    void End() override
    {
        g_log.push_back(name_ + ".end");
        ZuTrack::End();
        if (onEnd) onEnd(this);
    }
    void Suspend() override { g_log.push_back(name_ + ".suspend"); }
    void Resume() override { g_log.push_back(name_ + ".resume"); }
    void MarkDone() override
    {
        g_log.push_back(name_ + ".done");
        ZuTrack::MarkDone();
    }
    void OnEscape() override
    {
        if (onEscape) onEscape(this);
        name_ += "'";  // touches the tool after its handler ran: ASan catches a premature delete
    }
    void Capture() { SetBusy(true); }

    std::string name_;
    bool canEnd_;
    std::function<void(RecTool*)> onEnd;
    std::function<void(RecTool*)> onEscape;
};

class ZuTrackTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    void TearDown() override
    {
        while (ZuTrack::GetActive()) ZuTrack::PopActive();
        ZuTrack::FlushDeleted();
        g_log.clear();
    }
    static bool Push(RecTool* tool)
    {
        std::unique_ptr<ZuTrack> owned(tool);
        const bool ok = ZuTrack::Push(owned);
        if (!ok) {
            owned.release();
            delete tool;  // a refused tool stays with its creator
        }
        return ok;
    }
};

struct PushCase {
    const char* what;
    int topLevel;
    bool topBusy;
    bool topCanEnd;
    int newLevel;
    bool accepted;
    const char* log;  // hooks called by the push (deletions of refused tools included)
};

TEST_F(ZuTrackTest, PushRulesByLevelBusyAndCanEnd)
{
    const PushCase cases[] = {
        {"coverable top takes level 0", 9, false, true, 0, true, "A.suspend"},
        {"coverable top takes level 3", 9, false, true, 3, true, "A.suspend"},
        {"coverable top takes level 9", 9, false, true, 9, true, "A.suspend"},
        {"busy coverable top refuses", 9, true, true, 0, false, "B.del"},
        {"busy top refuses a higher level", 0, true, true, 3, false, "B.del"},
        {"higher level covers", 0, false, true, 3, true, "A.suspend"},
        {"lower level refused", 3, false, true, 0, false, "B.del"},
        {"same level replaces", 3, false, true, 3, true, "A.canEnd A.end"},
        {"same level, top will not end", 0, false, false, 0, false, "A.canEnd B.del"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Push(new RecTool("A", c.topLevel, c.topBusy, c.topCanEnd)));
        ZuTrack* const a = ZuTrack::GetActive();
        g_log.clear();
        auto* b = new RecTool("B", c.newLevel);
        EXPECT_EQ(Push(b), c.accepted);
        EXPECT_EQ(Joined(), c.log);
        if (c.accepted) {
            EXPECT_EQ(ZuTrack::GetActive(), b);
            // A replaced tool is neither marked done nor kept on the stack.
            const bool replaced = c.topLevel == c.newLevel && c.topLevel != ZuTrack::kLevelCoverable;
            EXPECT_EQ(b->GetNext(), replaced ? nullptr : a);
            if (replaced) {
                EXPECT_FALSE(a->IsDone());
            }
        } else {
            EXPECT_EQ(ZuTrack::GetActive(), a);
        }
        TearDown();
    }
}

TEST_F(ZuTrackTest, EmptyStackAcceptsAnyLevelAndPopResumesTheToolBelow)
{
    for (int level : {0, 3, 9}) {
        ASSERT_TRUE(Push(new RecTool("A", level)));
        TearDown();
    }
    ASSERT_TRUE(Push(new RecTool("A", 0)));
    ASSERT_TRUE(Push(new RecTool("B", 3)));
    g_log.clear();
    ZuTrack::PopActive();
    EXPECT_EQ(Joined(), "B.end B.done A.resume");
    EXPECT_EQ(static_cast<RecTool*>(ZuTrack::GetActive())->name_, "A");
    EXPECT_EQ(ZuTrack::DeletionQueueSize(), 1);  // B waits in the queue
}

TEST_F(ZuTrackTest, EmptyingTheStackFlushesEarlierToolsButKeepsTheLastPopped)
{
    ASSERT_TRUE(Push(new RecTool("A", 0)));
    ASSERT_TRUE(Push(new RecTool("B", 3)));
    ASSERT_TRUE(Push(new RecTool("C", 9)));
    g_log.clear();
    ZuTrack::EndAll();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(Joined(), "C.end C.done B.resume B.end B.done A.resume A.end A.done C.del B.del");
    EXPECT_EQ(ZuTrack::DeletionQueueSize(), 1);
    g_log.clear();
    ZuTrack::FlushDeleted();
    EXPECT_EQ(Joined(), "A.del");
    ZuTrack::PopActive();  // empty stack: nothing
    EXPECT_EQ(Joined(), "A.del");
}

TEST_F(ZuTrackTest, EndAllFromInsideAToolsEndingReturns)
{
    auto* a = new RecTool("A", 0);
    auto* b = new RecTool("B", 3);
    b->onEnd = [](RecTool*) { ZuTrack::EndAll(); };
    ASSERT_TRUE(Push(a));
    ASSERT_TRUE(Push(b));
    g_log.clear();
    ZuTrack::EndAll();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(Joined(), "B.end B.done A.resume A.end A.done B.del");
}

TEST_F(ZuTrackTest, PopFromInsideEndIsNotRepeated)
{
    auto* a = new RecTool("A", 0);
    auto* b = new RecTool("B", 3);
    b->onEnd = [](RecTool*) { ZuTrack::PopActive(); };
    ASSERT_TRUE(Push(a));
    ASSERT_TRUE(Push(b));
    g_log.clear();
    ZuTrack::PopActive();
    EXPECT_EQ(Joined(), "B.end B.done A.resume");
    EXPECT_EQ(ZuTrack::GetActive(), a);
}

TEST_F(ZuTrackTest, ToolCancelsItselfFromItsOwnHandler)
{
    auto* a = new RecTool("A", 0);
    ASSERT_TRUE(Push(a));
    ZuTrack::PopActive();  // an earlier tool in the queue, flushed by the next emptying
    ASSERT_TRUE(Push(a = new RecTool("A2", 0)));
    a->onEscape = [](RecTool* self) { self->Cancel(); };
    g_log.clear();
    a->OnEscape();
    EXPECT_EQ(ZuTrack::GetActive(), nullptr);
    EXPECT_EQ(Joined(), "A2.end A2.end A2.done A.del");
    EXPECT_EQ(a->name_, "A2'");  // still alive after its handler
}

TEST_F(ZuTrackTest, ToolStartsItsSuccessorFromItsOwnHandler)
{
    auto* a = new RecTool("A", 0);
    a->onEscape = [](RecTool*) { EXPECT_TRUE(Push(new RecTool("B", 0))); };
    ASSERT_TRUE(Push(a));
    g_log.clear();
    a->OnEscape();  // replaced while its handler runs; touches itself afterwards
    EXPECT_EQ(Joined(), "A.canEnd A.end");
    EXPECT_EQ(static_cast<RecTool*>(ZuTrack::GetActive())->name_, "B");
    EXPECT_EQ(ZuTrack::DeletionQueueSize(), 1);
    // A replaced tool that pops from its End does not pop its successor.
    auto* c = new RecTool("C", 0);
    static_cast<RecTool*>(ZuTrack::GetActive())->onEnd = [](RecTool*) { ZuTrack::PopActive(); };
    ASSERT_TRUE(Push(c));
    EXPECT_EQ(ZuTrack::GetActive(), c);
}

TEST_F(ZuTrackTest, DeletingAToolUnlinksIt)
{
    auto* a = new RecTool("A", 0);
    auto* b = new RecTool("B", 3);
    auto* c = new RecTool("C", 9);
    ASSERT_TRUE(Push(a));
    ASSERT_TRUE(Push(b));
    ASSERT_TRUE(Push(c));
    delete b;
    EXPECT_EQ(c->GetNext(), a);
    delete c;
    EXPECT_EQ(ZuTrack::GetActive(), a);
    EXPECT_EQ(a->GetMagic(), ZuTrack::kMagic);
}

TEST_F(ZuTrackTest, EndReleasesTheMouseAndClearsBusy)
{
    QWidget view;
    view.resize(50, 50);
    view.show();
    auto* a = new RecTool("A", 0);
    ASSERT_TRUE(Push(a));
    view.grabMouse();
    a->Capture();
    EXPECT_FALSE(Push(new RecTool("B", 3)));
    ZuTrack::PopActive();
    EXPECT_FALSE(a->IsBusy());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(ZuTrackTest, CreationByClassName)
{
    ZuTrack::RegisterClass("ZoomTool", [] { return std::make_unique<RecTool>("Z", 3); });
    auto zoom = ZuTrack::CreateObject("ZoomTool");
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->GetLevel(), 3);
    auto base = ZuTrack::CreateObject("ZuTrack");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->GetLevel(), 0);
    EXPECT_EQ(base->GetParam(), 0);
    EXPECT_EQ(base->GetCursor(), nullptr);
    EXPECT_FALSE(ZuTrack::CreateObject("NoSuchTool"));
    ZuTrack* const started = ZuTrack::PushOrBeep(std::move(zoom));
    EXPECT_EQ(started, ZuTrack::GetActive());
    EXPECT_NE(started, nullptr);
    EXPECT_EQ(ZuTrack::PushOrBeep(std::move(base)),
              nullptr);  // level 0 under a level 3 tool: refused, deleted
}

}  // namespace

namespace {

class StartedTool : public RecTool {
public:
    StartedTool(std::string name, int level, bool busy = false) : RecTool(std::move(name), level, busy)
    {
        ZuTrack::SetStartResult(4);
    }
    void Start() override
    {
        g_log.push_back(name_ + ".start:" + std::to_string(GetParam()) + ":" +
                        GetArgs().join(QLatin1Char(',')).toStdString());
    }
};

}  // namespace

TEST_F(ZuTrackTest, StartToolPushesStartsAndReportsTheStartResult)
{
    ZuTrack::SetStartResult(0);
    EXPECT_EQ(ZuTrack::StartTool(std::make_unique<StartedTool>("A", 3),
                                 {QStringLiteral("1"), QStringLiteral("2")}, 5),
              4);
    EXPECT_EQ(Joined(), "A.start:5:1,2");
    // A refused tool is deleted without Start.
    g_log.clear();
    static_cast<RecTool*>(ZuTrack::GetActive())->Capture();
    EXPECT_EQ(ZuTrack::StartTool(std::make_unique<StartedTool>("B", 3), {}, 0), 0);
    EXPECT_EQ(Joined(), "B.del");
    EXPECT_EQ(ZuTrack::StartTool(nullptr, {}, 0), 0);
}
