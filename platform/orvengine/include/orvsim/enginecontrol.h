// Control side of the in-process engine: scripts the server's answers and records
// what the client called. Kept apart from the kovi::orv client interfaces; only
// tests and the local demo use it.
#pragma once

#include "orv/orvtypes.h"

#include <map>
#include <string>
#include <vector>

namespace orvsim {

using kovi::orv::Result;

// One call the client made on the engine, in the order they were made.
struct Call {
    std::string name;               // "init", "uninit", "release", "setOption", "setLogParams"
    std::vector<std::string> args;  // the arguments as text
    std::string userId;             // room calls: the calling participant
};

// The value a setOption call handed over, decoded by the option's type.
struct OptionValue {
    enum Kind { Int, Bool, Format } kind = Int;
    int intValue = 0;
    bool boolValue = false;
    int format[4] = {0, 0, 0, 0};
};

// How the engine answers the next init.
struct InitScript {
    Result immediate = 0;  // non-zero: init returns it and nothing follows
    Result deferred = 0;   // result reported through onInitResult
    int delayMs = 5;       // delay before onInitResult
};

class EngineControl {
public:
    static EngineControl& instance();

    // Queue answers for the coming init calls; once the queue is empty every init
    // with a server address and a token succeeds after a few milliseconds.
    void scriptInit(const InitScript& script);

    std::vector<Call> calls() const;
    std::vector<std::string> callNames() const;
    void clearCalls();

    bool hasOption(int id) const;
    OptionValue option(int id) const;
    std::map<int, OptionValue> options() const;

    std::string logLevel() const;
    std::string logFile() const;

    bool isInitialised() const;   // init reported success and no uninit since
    bool isInitPending() const;   // init accepted, result not yet reported
    std::string token() const;    // token of the last accepted init
    std::string serverUrl() const;

    // Waits until every callback due within the given time has run.
    void settle(int ms = 50) const;

    // The demo meeting: every room a client of this process joins gets five remote
    // participants with cameras (one speaking, one raising a hand after 20 s). Off
    // unless the environment has ORV_DEMO_ROOM=1 or this turns it on.
    void setDemoRoom(bool on);
    bool isDemoRoom() const;

    // Back to a fresh engine: no scripts, no calls, no options, nothing pending.
    void reset();
};

}  // namespace orvsim
