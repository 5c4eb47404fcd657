// The loudest-speaker rule: who stays and who takes over, by levels, the lecturer so
// far and the microphones that are on.
#include "room/lecturerrule.h"
#include "support/connectionguard.h"

#include <QtTest>

#include <set>

// Runs choose_lecturer over a table of samples and checks the outcome, the candidate and both
// levels. Each row of rule_data supplies the sampled levels, the lecturer so far and the ids whose
// microphone is on; rule() turns those ids into the predicate that the function asks. The expected
// candidate has no column, because rule() takes it from the first entry of the sample. Both
// metatype declarations are needed for the levels and the outcome to travel as table columns.
Q_DECLARE_METATYPE(LecturerLevels)
Q_DECLARE_METATYPE(LecturerChoice::Outcome)

namespace {

using Outcome = LecturerChoice::Outcome;

}  // namespace

class TestLecturerRule : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with rule() by the _data suffix and runs rule() once for each row.
    void rule_data()
    {
        QTest::addColumn<LecturerLevels>("levels");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("micsOn");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("currentLevel");

        const QStringList all{"self", "a", "b"};
        QTest::newRow("empty sample") << LecturerLevels{} << QString() << all << LecturerChoice::NoSample << 0;
        QTest::newRow("no candidate id") << LecturerLevels{{5, ""}} << QString() << all << LecturerChoice::NoSample << 0;
        // With no lecturer yet, a lead of 1 is enough to switch; the same small lead over a named
        // lecturer at level 0 would not be, as the unreported rows show.
        QTest::newRow("first evaluation, any level") << LecturerLevels{{1, "a"}, {0, "self"}} << QString() << all
                                                     << LecturerChoice::Switch << 0;
        QTest::newRow("all equal: the host itself") << LecturerLevels{{2, "self"}} << QString() << all
                                                    << LecturerChoice::Switch << 0;
        QTest::newRow("loudest is the lecturer") << LecturerLevels{{6, "a"}, {1, "b"}} << QString("a") << all
                                                 << LecturerChoice::Same << 6;
        // The lead is 9 - 4 = 5, yet the lecturer's own level of 4 decides before any lead is
        // weighed.
        QTest::newRow("lecturer at 4 never replaced") << LecturerLevels{{9, "b"}, {4, "a"}} << QString("a") << all
                                                      << LecturerChoice::Talking << 4;
        // One level lower the protection ends, and a lead of 4 - 3 = 1 suffices.
        QTest::newRow("lecturer at 3 replaced by any louder") << LecturerLevels{{4, "b"}, {3, "a"}} << QString("a") << all
                                                              << LecturerChoice::Switch << 3;
        QTest::newRow("lecturer at 1, lead 3") << LecturerLevels{{4, "b"}, {1, "a"}} << QString("a") << all
                                               << LecturerChoice::Switch << 1;
        // At level 1 the lead has to reach 3: 4 - 1 switches in the row above, 3 - 1 = 2 does not.
        QTest::newRow("lecturer at 1, lead 2") << LecturerLevels{{3, "b"}, {1, "a"}} << QString("a") << all
                                               << LecturerChoice::CloseRace << 1;
        // The loudest stays the candidate although its microphone is off; the choice does not fall
        // through to self at 5.
        QTest::newRow("loudest with microphone off") << LecturerLevels{{9, "b"}, {5, "self"}} << QString() << QStringList{"self"}
                                                     << LecturerChoice::MicClosed << 0;
        // The lead of 8 would be enough for a switch, so the microphone check has to win over it.
        // The lecturer's level is still reported as 1.
        QTest::newRow("microphone off, no second candidate")
            << LecturerLevels{{9, "b"}, {1, "a"}} << QString("a") << QStringList{"a"} << LecturerChoice::MicClosed << 1;
        QTest::newRow("own button off") << LecturerLevels{{7, "self"}} << QString() << QStringList{"a", "b"}
                                        << LecturerChoice::MicClosed << 0;
        // The lecturer missing from the sample counts as silent (level 0).
        QTest::newRow("lecturer unreported, lead 3") << LecturerLevels{{3, "b"}} << QString("a") << all
                                                     << LecturerChoice::Switch << 0;
        QTest::newRow("lecturer unreported, lead 2") << LecturerLevels{{2, "b"}} << QString("a") << all
                                                     << LecturerChoice::CloseRace << 0;
        // The lecturer has no entry of its own here, so its level is 0 and b leads by 5.
        QTest::newRow("lecturer's level taken by another") << LecturerLevels{{5, "b"}, {2, "self"}} << QString("a") << all
                                                           << LecturerChoice::Switch << 0;
    }
    void rule()
    {
        QFETCH(LecturerLevels, levels);
        QFETCH(QString, current);
        QFETCH(QStringList, micsOn);
        QFETCH(Outcome, outcome);
        QFETCH(int, currentLevel);
        std::set<std::string> on;
        for (const QString& id : micsOn)
            on.insert(id.toStdString());
        // The predicate borrows the local set, so it is valid only while this test function runs.
        const LecturerChoice choice = choose_lecturer(levels, current.toStdString(),
                                                      [&on](const std::string& id) { return on.count(id) > 0; });
        QCOMPARE(int(choice.outcome), int(outcome));
        QCOMPARE(choice.currentLevel, currentLevel);
        // An empty sample has no first entry to dereference. For the other rows the candidate is
        // reported whatever the outcome, MicClosed and Talking included.
        if (!levels.empty()) {
            QCOMPARE(choice.candidate, levels.begin()->second);
            QCOMPARE(choice.candidateLevel, levels.begin()->first);
        }
    }
};

ORV_TEST_MAIN(TestLecturerRule)
#include "tst_lecturerrule.moc"
