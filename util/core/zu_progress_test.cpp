#include "util/core/zu_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(ZuProgress, UpdateMaskOfTheBase)
{
    ZuProgress p;
    const struct {
        unsigned count;
        unsigned mask;
    } cases[] = {{0, 63},
                 {8127, 63},
                 {8128, 127},
                 {127 * 128 - 1, 127},
                 {127 * 128, 255},
                 {127000, 1023},
                 {0xFFFFFFFFu, 0x03FFFFFFu}};
    for (const auto& c : cases) EXPECT_EQ(p.GetUpdateMask(c.count), c.mask) << c.count;
    // The main frame's spacing: 511 and 15.
    EXPECT_EQ(ZuProgress::UpdateMaskFor(7664, 511, 15), 15u);
    EXPECT_EQ(ZuProgress::UpdateMaskFor(16000, 511, 15), 31u);
}

TEST(ZuProgress, BaseGoesOnAndShowsNothing)
{
    ZuProgress p;
    EXPECT_EQ(p.CreateChild(), nullptr);
    EXPECT_EQ(p.StartAnimation(1), 0);
    EXPECT_EQ(p.SetPos(5, 10), 0);
    EXPECT_EQ(p.SetFraction(0.5), 0);
    EXPECT_EQ(p.IsCancelled(), 0);
    QString msg = QStringLiteral("kept");
    EXPECT_EQ(p.GetMessage(msg), 0);
    EXPECT_EQ(msg, "kept");
    p.PopMessage();  // nothing pushed: no effect
    EXPECT_EQ(p.Begin(17, 1, -1, -1, -1), 0);
    EXPECT_EQ(p.GetConfirmStop(), 1);
}

// A stop accepted by SetPos stays recorded until the next Begin.
class StoppingProgress : public ZuProgress {
public:
    int SetPos(int pos, int) override
    {
        if (pos >= stopAt) stop_ = 1;
        return stop_;
    }
    int stopAt = 0;
};

// The calling pattern of a row loop: report where (i & mask) == 1, stop at
// once on a nonzero answer.
int RunRows(ZuProgress* progress, int rows)
{
    const unsigned mask = progress ? progress->GetUpdateMask(unsigned(rows)) : 0;
    int done = 0;
    for (int i = 0; i < rows; ++i) {
        if (progress && ZuProgress::IsReportRow(unsigned(i), mask) && progress->SetPos(i, rows)) break;
        ++done;
    }
    return done;
}

TEST(ZuProgress, CancelStopsTheLoopAndStaysUntilBegin)
{
    EXPECT_EQ(RunRows(nullptr, 1000), 1000);
    StoppingProgress p;
    p.stopAt = 65;
    EXPECT_EQ(RunRows(&p, 1000), 65);  // rows 1 and 65 report; 65 stops
    p.stopAt = 65;
    EXPECT_EQ(p.GetCancelled(), 1);
    EXPECT_EQ(p.IsCancelled(), 1);
    p.Begin(1, 1, -1, -1, -1);
    EXPECT_EQ(p.GetCancelled(), 0);
}

}  // namespace
