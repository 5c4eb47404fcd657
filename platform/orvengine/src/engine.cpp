// The engine singleton and its control side.
#include "orv/iorvengine.h"
#include "orvsim/enginecontrol.h"

#include "dispatcher.h"

#include "sim.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace orvsim {

using namespace kovi::orv;

namespace {

// Moves from Idle to Pending when init() is accepted, then to Ready or back to Idle when its
// delayed result runs on the engine thread; uninit() and release() return it to Idle from any
// state. The mutex guards the fields and is not recursive, so listeners are called, and the
// dispatcher's cancels made, only after it is released.
class Engine : public IORVEngine {
public:
    enum State { Idle, Pending, Ready };

    Result setOption(int id, const void* value) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!value) {
            record("setOption", {std::to_string(id), "null"});
            return kErrInvalidArgument;
        }
        OptionValue v;
        switch (id) {
        // The pointer must lead to four ints, as its type cannot be checked here. They are logged
        // in the form 1280x720@30,1500; the third is what captureFrameRate() reads.
        case 1: {
            const int* f = static_cast<const int*>(value);
            v.kind = OptionValue::Format;
            for (int i = 0; i < 4; ++i)
                v.format[i] = f[i];
            record("setOption", {std::to_string(id), std::to_string(f[0]) + "x" + std::to_string(f[1]) + "@"
                                                         + std::to_string(f[2]) + "," + std::to_string(f[3])});
            break;
        }
        case 2:
        case 4:
        case 6:
            v.kind = OptionValue::Int;
            v.intValue = *static_cast<const int*>(value);
            record("setOption", {std::to_string(id), std::to_string(v.intValue)});
            break;
        case 5:
        case 27:
            v.kind = OptionValue::Bool;
            v.boolValue = *static_cast<const bool*>(value);
            record("setOption", {std::to_string(id), v.boolValue ? "true" : "false"});
            break;
        // An unknown id is logged but not stored, so hasOption() stays false for it.
        default:
            record("setOption", {std::to_string(id), "unknown"});
            return kErrUnknownOption;
        }
        options[id] = v;
        return kOk;
    }

    Result init(IListener* listener, const kovi::String& serverUrl, const kovi::String& token) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        record("init", {serverUrl, token});
        // Refused before a script is taken, so a script queued for the next init is not used up by
        // a call in the wrong state.
        if (state != Idle)
            return kErrWrongState;
        InitScript script;
        if (!scripts.empty()) {
            script = scripts.front();
            scripts.pop_front();
        } else if (!listener || serverUrl.empty() || token.empty()) {
            script.immediate = kErrInvalidArgument;
        }
        if (script.immediate != kOk)
            return script.immediate;
        state = Pending;
        currentToken = token;
        currentUrl = serverUrl;
        // Each init gets its own group id, which lets uninit() cancel just this result. The
        // dispatcher's mutex may be taken under the engine's, because the dispatcher runs tasks
        // without holding its own.
        std::uint64_t group = Dispatcher::instance().newId();
        initGroup = group;
        Result deferred = script.deferred;
        Dispatcher::instance().post(owner, group, script.delayMs, [this, listener, deferred, group] {
            {
                std::lock_guard<std::mutex> l(mutex);
                // The task may already have left the queue when uninit() or release() clears
                // initGroup. The comparison then ends it without a state change or a callback.
                if (initGroup != group)
                    return;
                state = deferred == kOk ? Ready : Idle;
                initGroup = 0;
                if (deferred == kOk)
                    listenerOf = listener;
            }
            // Called without the mutex, so the listener may call straight back into the engine.
            listener->onInitResult(deferred);
        });
        return kOk;
    }

    // Succeeds in any state. Undoing a pending init drops its result and sends no uninit notice
    // either, since listenerOf is set only by a successful init. Options, token and server address
    // stay until release().
    Result uninit() override
    {
        std::uint64_t group;
        IListener* listener;
        bool wasActive;
        {
            std::lock_guard<std::mutex> lock(mutex);
            record("uninit", {});
            group = initGroup;
            listener = listenerOf;
            wasActive = state != Idle;
            initGroup = 0;
            listenerOf = nullptr;
            state = Idle;
        }
        // The cancel may wait for a running init task, which itself needs the mutex, so it must
        // come after the block above.
        if (group)
            Dispatcher::instance().cancelGroup(group);
        if (wasActive && listener)
            Dispatcher::instance().post(owner, 0, 0, [listener] { listener->onUninitResult(kOk); });
        return kOk;
    }

    Result release() override
    {
        std::uint64_t released;
        {
            std::lock_guard<std::mutex> lock(mutex);
            record("release", {});
            released = owner;
            // The owner id is replaced under the mutex, so that work posted after the release
            // carries the new id and escapes the cancel of the old one. The call log, the init
            // scripts and the log parameters are kept; reset() clears those.
            owner = Dispatcher::instance().newId();
            initGroup = 0;
            listenerOf = nullptr;
            state = Idle;
            options.clear();
            currentToken.clear();
            currentUrl.clear();
        }
        Dispatcher::instance().cancelOwner(released);
        return kOk;
    }

    // Takes no lock: the caller holds the mutex.
    void record(const std::string& name, std::vector<std::string> args)
    {
        callLog.push_back(Call{name, std::move(args), std::string()});
    }

    mutable std::mutex mutex;
    State state = Idle;
    std::uint64_t owner = Dispatcher::instance().newId();  // renewed by release
    std::uint64_t initGroup = 0;
    IListener* listenerOf = nullptr;
    std::deque<InitScript> scripts;
    std::vector<Call> callLog;
    std::map<int, OptionValue> options;
    std::string level, logFile, currentToken, currentUrl;
};

Engine& engine()
{
    // Never deleted, so a task still running while static objects are destroyed at exit finds the
    // engine intact.
    static Engine* e = new Engine;  // lives for the whole process
    return *e;
}

}  // namespace

// Takes the third number of option 1, capped at 60: 25 stays 25 and 120 becomes 60. When the
// option is unset or that number is not positive, the default rate applies.
int captureFrameRate()
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    auto it = engine().options.find(1);
    if (it == engine().options.end() || it->second.kind != OptionValue::Format || it->second.format[2] <= 0)
        return kDefaultFrameRate;
    return std::min(it->second.format[2], 60);
}

EngineControl& EngineControl::instance()
{
    static EngineControl control;
    return control;
}

void EngineControl::scriptInit(const InitScript& script)
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    engine().scripts.push_back(script);
}

std::vector<Call> EngineControl::calls() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().callLog;
}

std::vector<std::string> EngineControl::callNames() const
{
    std::vector<std::string> names;
    // calls() locks and returns a copy, so this method must not hold the mutex itself.
    for (const Call& c : calls())
        names.push_back(c.name);
    return names;
}

void EngineControl::clearCalls()
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    engine().callLog.clear();
}

bool EngineControl::hasOption(int id) const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().options.count(id) > 0;
}

// An unset id yields a default OptionValue; hasOption() tells the two cases apart.
OptionValue EngineControl::option(int id) const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    auto it = engine().options.find(id);
    return it == engine().options.end() ? OptionValue{} : it->second;
}

std::map<int, OptionValue> EngineControl::options() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().options;
}

std::string EngineControl::logLevel() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().level;
}

std::string EngineControl::logFile() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().logFile;
}

bool EngineControl::isInitialised() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().state == Engine::Ready;
}

bool EngineControl::isInitPending() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().state == Engine::Pending;
}

std::string EngineControl::token() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().currentToken;
}

std::string EngineControl::serverUrl() const
{
    std::lock_guard<std::mutex> lock(engine().mutex);
    return engine().currentUrl;
}

void EngineControl::settle(int ms) const
{
    Dispatcher::instance().settle(ms);
}

void EngineControl::reset()
{
    // release() takes the mutex itself and adds an entry to the call log, so it comes before both
    // the lock and the clearing.
    engine().release();
    std::lock_guard<std::mutex> lock(engine().mutex);
    engine().scripts.clear();
    engine().callLog.clear();
    engine().level.clear();
    engine().logFile.clear();
}

}  // namespace orvsim

namespace orvsim {

IORVEngine* engineInstance()
{
    return &engine();
}

Result setEngineLogParams(const kovi::String& level, const kovi::String& file)
{
    Engine& e = engine();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.record("setLogParams", {level, file});
    e.level = level;
    e.logFile = file;
    return kOk;
}

}  // namespace orvsim
