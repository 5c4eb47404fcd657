// The single-instance lock across processes, and after a crash of its holder.
#include "support/testsupport.h"
#include "sys/instancelock.h"

#include <QProcess>
#include <QtTest>

#include <unistd.h>

// Checks which of four outcomes acquire gives: Acquired, HeldElsewhere, Foreign or Failed. A lock
// object that was refused can be asked again later, which the first two tests rely on.
class TestInstanceLock : public QObject {
    Q_OBJECT
private slots:
    void heldByAnotherProcessUntilItDies()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/x.lock";
        QProcess holder;
        holder.start(orvtest::test_binary("lockholder"), {path});
        // The helper's line tells that it has the lock; waiting for it keeps this process from
        // acquiring first.
        QVERIFY(holder.waitForReadyRead(5000));
        QCOMPARE(holder.readAll().trimmed(), QByteArray("locked"));

        orvsys::InstanceLock lock(path.toStdString());
        QCOMPARE(lock.acquire(), orvsys::InstanceLock::HeldElsewhere);

        holder.kill();  // a crash: the holder never releases
        // The holder must be gone before the next acquire, or it could still count as holding the
        // lock.
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(lock.acquire(), orvsys::InstanceLock::Acquired);
        // Qt reports the rights of the owner and of the current user as separate flags, so both
        // pairs are expected; together they mean mode 0600.
        QVERIFY(QFile::permissions(path) == (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
    }

    void secondHolderInOneProcess()
    {
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/y.lock").toStdString();
        orvsys::InstanceLock a(path), b(path);
        QCOMPARE(a.acquire(), orvsys::InstanceLock::Acquired);
        // Locks of the fcntl kind belong to the process and would let b in here; this demands a
        // refusal between two objects as well.
        QCOMPARE(b.acquire(), orvsys::InstanceLock::HeldElsewhere);
        a.release();
        QCOMPARE(b.acquire(), orvsys::InstanceLock::Acquired);
    }

    void aNameThatIsNotTheUsersOwnLockIsForeign_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("link to a file of the user's") << "link";
        QTest::newRow("file of another account") << "foreign";
    }
    void aNameThatIsNotTheUsersOwnLockIsForeign()
    {
        QFETCH(QString, planted);
        QTemporaryDir dir;
        const QString path = dir.path() + "/z.lock";
        const QString target = dir.path() + "/target";
        {
            // The block closes the file, so its text is written out before the lock looks at it.
            QFile f(planted == "link" ? target : path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        if (planted == "link") {
            QVERIFY(QFile::link(target, path));
        } else if (chown(QFile::encodeName(path).constData(), 65534, 65534) != 0) {
            QSKIP("giving a file to another account needs root");
        }
        orvsys::InstanceLock lock(path.toStdString());
        QCOMPARE(lock.acquire(), orvsys::InstanceLock::Foreign);
        QFile f(planted == "link" ? target : path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A refused lock must leave the content alone, for instance not truncate a file it reached
        // through the link.
        QCOMPARE(f.readAll(), QByteArray("keep"));
    }

    void unusableFolderFails()
    {
        orvsys::InstanceLock lock("/nonexistent-folder-xyz/a.lock");
        QCOMPARE(lock.acquire(), orvsys::InstanceLock::Failed);
    }
};

ORV_TEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
