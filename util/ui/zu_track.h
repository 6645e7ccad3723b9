#pragma once
// Mouse tools of the map view and the one stack they live on. Exactly one
// tool, the top, is active and receives the view's hooks; the tools below
// it are suspended. Levels decide which tool may replace or cover which:
// a same-level tool replaces the top when the top agrees to end, a higher
// level covers it, a lower one is refused, and a level-9 top may be covered
// by anything. A busy top (mouse captured) refuses every push.
//
// Ended tools are not deleted in place: they wait in a deletion queue that
// is flushed when the stack becomes empty (before the tool popped last is
// queued), so a tool may pop itself or start its successor from inside its
// own handler and return safely.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QCursor>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

using CStringArray = QStringList;

class ZuTrack {
public:
    static constexpr uint32_t kMagic = 0x24B19BF;
    // Level of tools that any other tool may cover.
    static constexpr int kLevelCoverable = 9;

    ZuTrack() : ZuTrack(0) {}
    explicit ZuTrack(int level);
    // Unlinks the tool from the stack and the deletion queue, so that a
    // stray delete never leaves a dangling top.
    virtual ~ZuTrack();
    ZuTrack(const ZuTrack&) = delete;
    ZuTrack& operator=(const ZuTrack&) = delete;

    // Hooks of the stack and the view.
    virtual bool IsReady() { return true; }
    // False once what the tool works on is gone.
    virtual bool IsValid() { return true; }
    // Runs once the tool became active (after Push).
    virtual void Start() {}
    virtual bool CanEnd() { return true; }
    // Releases the mouse capture and clears busy.
    virtual void End();
    virtual void Suspend() {}
    virtual void Resume() {}
    // F1..F12; above 0: the key was consumed.
    virtual int OnFunctionKey(unsigned /*virtualKey*/) { return 0; }
    // End, then pop.
    virtual void Cancel();
    virtual void OnEscape() {}
    virtual int GetKind() { return 0; }
    // Null: the window's own cursor.
    virtual const QCursor* GetCursor() { return cursor_ ? &*cursor_ : nullptr; }
    virtual void MarkDone() { done_ = true; }
    virtual bool IsDone() { return done_; }

    void SetArgs(const CStringArray& args) { args_ = args; }
    const CStringArray& GetArgs() const { return args_; }
    void SetParam(int param) { param_ = param; }
    int GetParam() const { return param_; }
    int GetLevel() const { return level_; }
    bool IsBusy() const { return busy_; }
    ZuTrack* GetNext() const { return next_; }
    uint32_t GetMagic() const { return magic_; }

    // The stack, one for the program.
    static ZuTrack* GetActive();
    // Takes the tool when it becomes active (true); on refusal the caller
    // keeps it and nothing on the stack changed.
    static bool Push(std::unique_ptr<ZuTrack>& tool);
    // Push for starters: on refusal beeps and deletes the tool. Returns the
    // active tool, or null when refused.
    static ZuTrack* PushOrBeep(std::unique_ptr<ZuTrack> tool);
    static void PopActive();
    // Ends every tool on the stack, the active one first (before printing,
    // and when a command changes what the tools work on).
    static void EndAll();
    static void FlushDeleted();
    // Tools waiting for deletion.
    static int DeletionQueueSize();

    // What a started tool reports to its starter; tool constructors set it.
    static void SetStartResult(int result);
    static int GetStartResult();
    // Hands the tool its arguments and parameter, pushes it (on refusal
    // beeps, deletes it and returns 0) and starts it; then the start result.
    static int StartTool(std::unique_ptr<ZuTrack> tool, const CStringArray& args, int param);

    // Creation by class name, as starters create tools from a name alone.
    using Factory = std::function<std::unique_ptr<ZuTrack>()>;
    static void RegisterClass(const QString& className, Factory factory);
    // Null for an unknown name. "ZuTrack" itself makes a level 0 tool.
    static std::unique_ptr<ZuTrack> CreateObject(const QString& className);
    // Whether CreateObject knows the name.
    static bool IsRegistered(const QString& className);

protected:
    void SetBusy(bool busy) { busy_ = busy; }
    void SetCursor(std::optional<QCursor> cursor) { cursor_ = std::move(cursor); }

private:
    static void Enqueue(ZuTrack* tool);

    ZuTrack* next_ = nullptr;
    int param_ = 0;
    int level_ = 0;
    bool busy_ = false;
    std::optional<QCursor> cursor_;
    CStringArray args_;
    bool done_ = false;
    uint32_t magic_ = kMagic;
};
