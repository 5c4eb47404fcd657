// The loudest-speaker rule of the host's client: from one sample of audio levels and
// the lecturer named so far, whether the lecturer stays or the loudest speaker takes
// over. The mark only moves when another speaker is clearly louder.
#pragma once

#include "modules/roomtypes.h"

#include <functional>
#include <string>

struct LecturerChoice {
    enum Outcome {
        NoSample,    // empty sample or no candidate id: nothing to do
        MicClosed,   // the loudest speaker's microphone is off: the lecturer stays
        Same,        // the loudest speaker already is the lecturer
        Talking,     // the lecturer is still clearly talking (level above 3)
        CloseRace,   // the candidate's lead is too small (logged)
        Switch,      // the candidate becomes lecturer
    };
    Outcome outcome = NoSample;
    std::string candidate;
    int candidateLevel = 0;
    // The lecturer's level in the sample; 0 when the lecturer is not in it (not
    // reported, or its level taken by a user reported earlier): a silent lecturer.
    int currentLevel = 0;
};

// Levels at or below this leave the lecturer replaceable; a weaker lecturer needs a
// candidate this much louder.
constexpr int kLecturerLevel = 3;

// micOpen tells whether a user's microphone is on (the own one by its button).
LecturerChoice choose_lecturer(const LecturerLevels& levels, const std::string& current,
                               const std::function<bool(const std::string&)>& micOpen);
