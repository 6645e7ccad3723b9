#pragma once
// The utility log. Nothing in this system opens it: every message is
// dropped, no file is created and no lock is taken, from any thread.

class ZuLog {
public:
    template <typename... Args>
    static int Print(const Args&... /*formatAndArguments*/)
    {
        return 0;
    }
    static int Close() { return 0; }
    static bool IsOpen() { return false; }
};
