// A test program with deliberately broken connections, run by tst_connectguard:
// each function names one way a string connection goes wrong and must fail.
#include "support/connectionguard.h"

#include <QtTest>

#include <thread>

namespace {

// A type nobody registers with the meta-type system.
struct Unregistered {
    int value = 0;
};

}  // namespace

class Carrier : public QObject {
    Q_OBJECT
signals:
    void carry(Unregistered item);
    void ping();
public slots:
    void take(Unregistered) { ++taken; }
    void pong() { ++pongs; }

public:
    int taken = 0;
    int pongs = 0;
};

class ConnectGuardProbe : public QObject {
    Q_OBJECT

private slots:
    void misspelledSignal()
    {
        Carrier a, b;
        QObject::connect(&a, SIGNAL(pingg()), &b, SLOT(pong()));
    }

    void misspelledSlot()
    {
        Carrier a, b;
        QObject::connect(&a, SIGNAL(ping()), &b, SLOT(pongg()));
    }

    void queuedUnregisteredArgument()
    {
        Carrier a, b;
        QObject::connect(&a, SIGNAL(carry(Unregistered)), &b, SLOT(take(Unregistered)), Qt::QueuedConnection);
        emit a.carry(Unregistered());
    }

    // The warning comes on the emitting thread; the guard fails the function that
    // runs when the report reaches the GUI thread.
    void unregisteredArgumentFromAnotherThread()
    {
        Carrier a, b;
        QObject::connect(&a, SIGNAL(carry(Unregistered)), &b, SLOT(take(Unregistered)));
        std::thread([&a] { emit a.carry(Unregistered()); }).join();
        QCoreApplication::processEvents();
    }

    void soundConnections()
    {
        Carrier a, b;
        QVERIFY(QObject::connect(&a, SIGNAL(ping()), &b, SLOT(pong())));
        emit a.ping();
        QCOMPARE(b.pongs, 1);
    }
};

ORV_TEST_GUILESS_MAIN(ConnectGuardProbe)
#include "connectguardprobe.moc"
