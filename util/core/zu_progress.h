#pragma once
// Progress-report interface handed to long operations. The base answers
// "go on" to everything and shows nothing; the main frame and nested
// operations override it. Callers take a possibly null pointer and test it
// before every call. Used on the user-interface thread only.

#include <memory>

#include <QtCore/QString>

class ZuProgress {
public:
    ZuProgress() = default;
    ZuProgress(const ZuProgress&) = delete;
    ZuProgress& operator=(const ZuProgress&) = delete;

    // Kept in the interface's published order.
    virtual ~ZuProgress() = default;
    virtual std::unique_ptr<ZuProgress> CreateChild() { return nullptr; }
    virtual int StartAnimation(int /*arg*/) { return 0; }
    // flags bits 0-3: display style; bit 4 (16): confirm a stop request.
    virtual int Begin(int flags, int showText, int barColour, int barEndColour, int textColour);
    virtual void End() {}
    virtual unsigned GetUpdateMask(unsigned count) { return UpdateMaskFor(count, 127, 63); }
    virtual void RestartClock(int /*arg*/) {}
    virtual int SetFraction(double /*fraction*/) { return 0; }
    // Nonzero when a stop was requested and accepted: the caller unwinds.
    virtual int SetPos(int /*pos*/, int /*total*/) { return 0; }
    virtual void SetText(const QString& /*text*/) {}
    virtual int IsCancelled() { return stop_; }
    virtual int GetCancelled() { return stop_; }
    virtual void SetCancelled(int stop) { stop_ = stop; }
    virtual void SetConfirmStop(int confirm) { confirmStop_ = confirm; }
    virtual void Spare1(int, int) {}
    virtual void Spare2(int, int) {}
    virtual void SetPane(int /*pane*/) {}
    virtual int GetPane() { return 0; }
    virtual int Spare3(int, int) { return 0; }
    virtual void AddNote(const QString& /*text*/) {}
    virtual void Spare4(int) {}
    virtual void SetMessage(const QString& /*text*/) {}
    virtual int GetMessage(QString& /*out*/) { return 0; }
    virtual void SetMessagePane(int /*pane*/) {}
    virtual int GetMessagePane() { return 0; }
    virtual void PushMessage() {}
    virtual void PopMessage() {}
    // Whether the display offers a stop button for this operation.
    virtual void SetCancelable(int /*cancelable*/) {}

    int GetConfirmStop() const { return confirmStop_; }

    // All-ones mask for reporting about every count/divisor items, never
    // below `minimum` (itself 2^k - 1): the base uses 127 and 63, the main
    // frame 511 and 15.
    static unsigned UpdateMaskFor(unsigned count, unsigned divisor, unsigned minimum);

    // Row loops report where (i & mask) == 1.
    static bool IsReportRow(unsigned i, unsigned mask) { return (i & mask) == 1; }
    // Line and record loops of imports report where (count & mask) == 0:
    // once every mask + 1 items.
    static bool IsReportCount(unsigned count, unsigned mask) { return (count & mask) == 0; }

protected:
    int stop_ = 0;
    int confirmStop_ = 0;
};
