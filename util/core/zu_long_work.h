#pragma once
// "Long work is running": the one service through which the engine and the
// utility layer show the wait cursor and learn that the user asked to stop.
// Progress itself goes to the caller's ZuProgress, when there is one; the
// wait cursor and the stop key (Escape) belong to the user interface, which
// installs a ZuWaitUi once at start-up. Without one (tests, tools) nothing
// is shown and only a progress object can stop the work. Only long work on
// the user-interface thread touches the interface.

class ZuProgress;

// What the user interface does for long work. Calls nest: the service
// calls SetWaitCursor(true) for the outermost scope that wants the cursor
// and SetWaitCursor(false) when it ends; the same for WatchStopKey.
class ZuWaitUi {
public:
    virtual ~ZuWaitUi() = default;
    virtual void SetWaitCursor(bool on) = 0;
    // on: forget earlier presses and start watching (the key press is
    // taken, not passed on); off: stop watching.
    virtual void WatchStopKey(bool on) = 0;
    // The stop key was pressed while watched.
    virtual bool StopKeyPressed() const = 0;
};

// Installs the interface (null removes it). Call at start-up only, before
// any long work runs; the caller keeps it alive.
void ZuSetWaitUi(ZuWaitUi* ui);
ZuWaitUi* ZuGetWaitUi();

// One piece of long work, for the life of the object.
class ZuLongWork {
public:
    static constexpr unsigned kCursor = 1;   // show the wait cursor
    static constexpr unsigned kStopKey = 2;  // let the stop key end the work when there is no progress object
    // progress may be null. A progress object reports and stops the work
    // itself: with one, the stop key is not watched.
    explicit ZuLongWork(ZuProgress* progress, unsigned what = kCursor | kStopKey);
    ~ZuLongWork();
    ZuLongWork(const ZuLongWork&) = delete;
    ZuLongWork& operator=(const ZuLongWork&) = delete;

    ZuProgress* Progress() const { return progress_; }
    // The user asked to stop: the progress object says so, or, without
    // one, the stop key was pressed during this or an enclosing work.
    bool StopRequested() const;

private:
    ZuProgress* progress_;
    bool cursor_ = false;
    bool stopKey_ = false;
};
