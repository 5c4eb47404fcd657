/*
 * Picks the first entry of the levels as candidate, so they must be ordered loudest first, then
 * tests it against the current lecturer; the first test that applies decides.
 */
#include "room/lecturerrule.h"

LecturerChoice choose_lecturer(const LecturerLevels& levels, const std::string& current,
                               const std::function<bool(const std::string&)>& micOpen)
{
    LecturerChoice choice;
    if (levels.empty())
        return choice;
    choice.candidateLevel = levels.begin()->first;
    choice.candidate = levels.begin()->second;
    if (!current.empty()) {
        for (const auto& entry : levels) {
            if (entry.second == current) {
                choice.currentLevel = entry.first;
                break;
            }
        }
    }
    if (choice.candidate.empty())
        return choice;
    if (!micOpen(choice.candidate)) {
        choice.outcome = LecturerChoice::MicClosed;
        return choice;
    }
    if (current == choice.candidate) {
        choice.outcome = LecturerChoice::Same;
        return choice;
    }
    if (!current.empty()) {
        if (choice.currentLevel > kLecturerLevel) {
            choice.outcome = LecturerChoice::Talking;
            return choice;
        }
        // With the lecturer at 2, a candidate at 4 leads by 2 and is refused, while one at 5 leads
        // by 3 and takes over. At exactly 3 neither test applies, so the candidate takes over
        // without a lead.
        if (choice.currentLevel < kLecturerLevel && choice.candidateLevel - choice.currentLevel < kLecturerLevel) {
            choice.outcome = LecturerChoice::CloseRace;
            return choice;
        }
    }
    choice.outcome = LecturerChoice::Switch;
    return choice;
}
