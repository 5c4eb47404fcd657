// The remembered login in "ikeep.data" in the user's data folder, the move of an older
// one out of the application directory, and the per-user protection of its password.
#include "shell/ckeepdata.h"
#include "support/testsupport.h"
#include "sys/dataprotect.h"

#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the fields just as the stream yields them, with no unscrambling or unsealing, so the tests
// can tell what really lies on disk from what CKeepData reports. If the file cannot be opened, the
// strings stay null and count stays 0.
struct Stored {
    QString account, password, name;
    qint32 count = 0;
    QStringList ids;
};

// The file as it lies on disk, field by field.
Stored read_raw(const QString& path)
{
    Stored s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    QDataStream in(&f);
    in >> s.account >> s.password >> s.name >> s.count;
    // The count comes from the file and may exceed the ids that follow, so the stream status also
    // ends the loop. With count 3 and two ids, the third read fails and ids holds two entries
    // while count stays 3.
    for (qint32 i = 0; i < s.count && in.status() == QDataStream::Ok; ++i) {
        QString id;
        in >> id;
        if (in.status() == QDataStream::Ok)
            s.ids << id;
    }
    return s;
}

// Lets a test build files with any count, missing fields or older password form, by writing the
// fields itself instead of going through CKeepData::save. The stream writes straight into the
// array, so the bytes are complete as soon as fill returns.
QByteArray stream_of(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    fill(out);
    return bytes;
}

// Returns the permission bits alone, without the file type. A failed stat gives 07777, which
// equals neither 0600 nor 0700, so a missing file fails the comparison. As stat follows links, a
// link reports the mode of its target.
mode_t mode_of(const QString& path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    return st.st_mode & 07777;
}

}  // namespace

// Each case puts a store on disk, through CKeepData or as raw bytes, loads it into a fresh object
// and compares the fields, the file modes and the raw file. The cases share two temporary
// directories, one as the data home and one as the application directory, and init removes the
// store file from both before each run. The key file is not removed there, so it carries over from
// case to case, and a case that changes its mode or the data home has to put that back.
class TestKeepData : public QObject {
    Q_OBJECT
public:
    TestKeepData() : m_app(true)
    {
        // The member directories are built before this body runs, so the path is already valid
        // here. CKeepData::filePath follows the variable at each call, which
        // passwordOnlyOpensForItsOwnKey uses to play a second user.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    }

private slots:
    // Runs before each case and each data row. The results of the removals are ignored because a
    // missing file is the normal state, and removing a link deletes the link, not its target.
    void init()
    {
        QFile::remove(CKeepData::filePath());
        QFile::remove(CKeepData::legacyFilePath());
    }

    void noFileGivesAnEmptyStore()
    {
        CKeepData store;
        // This value must be gone after load: a missing file resets the object instead of leaving
        // earlier fields in place.
        store.setAccount("left over");
        // Has to be announced before load runs. The case also fails if the message never comes, so
        // this line checks the text of the debug output as well.
        QTest::ignoreMessage(QtDebugMsg, "readdata open failed.");
        store.load();
        QVERIFY(store.account().isEmpty());
        QVERIFY(store.password().isEmpty());
        QVERIFY(store.joinName().isEmpty());
        QVERIFY(store.recentRoomIds().isEmpty());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("ascii") << "tom@example.com" << "secret12" << "Tom" << QStringList{"1001", "1002", "1003"};
        // The characters 𝄞 and 😀 take two UTF-16 units each, so both halves have to survive the
        // trip. The full-width digits show that room ids are kept as text and not turned into
        // numbers.
        QTest::newRow("non-ascii") << QString::fromUtf8("张三@例子.cn") << QString::fromUtf8("密码ü€𝄞")
                                   << QString::fromUtf8("李四 😀") << QStringList{QString::fromUtf8("８８"), "7"};
        // "7" is the scramble byte's own value: its xor is a zero byte.
        QTest::newRow("scramble byte and zero") << "user7@x.org" << QString("77") + QChar(0) + "7"
                                                << QString("a") + QChar(0) + "b" << QStringList{"777"};
        QTest::newRow("empty") << QString() << QString() << QString() << QStringList{};
    }
    void roundTrip()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, name);
        QFETCH(QStringList, ids);
        CKeepData store;
        store.setAccount(account);
        store.setPassword(password);
        store.setJoinName(name);
        store.setRecentRoomIds(ids);
        QVERIFY(store.save());

        // A second object is used so that the values can come only from the file, not from what
        // the first one still holds in memory.
        CKeepData back;
        back.load();
        QCOMPARE(back.account(), account);
        QCOMPARE(back.password(), password);
        QCOMPARE(back.joinName(), name);
        QCOMPARE(back.recentRoomIds(), ids);
        QCOMPARE(mode_of(CKeepData::filePath()), mode_t(0600));

        // On disk the password is sealed, never in a form the scramble alone undoes.
        const Stored raw = read_raw(CKeepData::filePath());
        QCOMPARE(raw.name, name);
        QCOMPARE(int(raw.count), ids.size());
        // An empty password is written as an empty string and not as a sealed blob, so the checks
        // for a sealed form apply only to the other rows.
        if (password.isEmpty()) {
            QVERIFY(raw.password.isEmpty());
        } else {
            QVERIFY(raw.password != keep_scramble(password));
            // Unscrambling the text on disk must not give the password back, which would mean that
            // it was stored in the older form.
            QVERIFY(keep_unscramble(raw.password) != password);
            QVERIFY(!raw.password.contains(password));
            // The sealed blob is binary, while the file field is a QString, so it is stored as
            // base64 text and has to be decoded before its form can be checked.
            const QByteArray blob = QByteArray::fromBase64(raw.password.toLatin1());
            QVERIFY(orvsys::is_protected_blob(blob.toStdString()));
        }
        // Each string contains the empty string, so this check would fail for an empty account and
        // is skipped there.
        if (!account.isEmpty())
            QVERIFY(!raw.account.contains(account));
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("ids");
        // Writes the fields that come before the id count. The password is left empty, so that
        // damagedFiles can expect an empty one from each row.
        const auto head = [](QDataStream& out) {
            out << keep_scramble("acc") << QString() << QString("Ann");
        };
        // The count covers the stored strings, the empty one included: of "11", "" and "33" the
        // empty one is dropped and reading goes on to the third.
        QTest::newRow("empty ids dropped") << stream_of([&](QDataStream& out) {
            head(out);
            out << qint32(3) << keep_scramble("11") << QString() << keep_scramble("33");
        }) << "acc" << "Ann" << QStringList{"11", "33"};
        QTest::newRow("count 3, two ids") << stream_of([&](QDataStream& out) {
            head(out);
            out << qint32(3) << keep_scramble("11") << keep_scramble("22");
        }) << "acc" << "Ann" << QStringList{"11", "22"};
        // The count promises 2147483647 ids and one follows. Loading has to end where the data
        // ends and keep the one id it got.
        QTest::newRow("huge count") << stream_of([&](QDataStream& out) {
            head(out);
            out << qint32(0x7fffffff) << keep_scramble("11");
        }) << "acc" << "Ann" << QStringList{"11"};
        // A count below zero gives no ids, even though one follows it in the file.
        QTest::newRow("negative count") << stream_of([&](QDataStream& out) {
            head(out);
            out << qint32(-5) << keep_scramble("11");
        }) << "acc" << "Ann" << QStringList{};
        // The fields that are missing at the end load as empty, and the account read before them
        // is kept.
        QTest::newRow("ends after the account") << stream_of([&](QDataStream& out) {
            out << keep_scramble("acc");
        }) << "acc" << QString() << QStringList{};
        // A QString is streamed as a four-byte length and two bytes per character, and a null one
        // as the length field alone. The first 20 bytes hold the account and the password but end
        // before the name is complete, and the row expects no name rather than a part of it.
        QTest::newRow("cut inside the name") << stream_of([&](QDataStream& out) {
            head(out);
        }).left(20) << "acc" << QString() << QStringList{};
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, account);
        QFETCH(QString, name);
        QFETCH(QStringList, ids);
        writeStore(file);
        CKeepData store;
        store.load();
        QCOMPARE(store.account(), account);
        QVERIFY(store.password().isEmpty());
        QCOMPARE(store.joinName(), name);
        QCOMPARE(store.recentRoomIds(), ids);
    }

    // In the older form the password is only scrambled. Loading accepts it, and the next save
    // writes it sealed, so a user keeps the login without typing it again.
    void olderFormReadThenRewrittenProtected()
    {
        writeStore(stream_of([](QDataStream& out) {
            out << keep_scramble("old@x.org") << keep_scramble("oldpass1") << QString("Old") << qint32(1)
                << keep_scramble("500");
        }));
        CKeepData store;
        store.load();
        QCOMPARE(store.account(), QString("old@x.org"));
        QCOMPARE(store.password(), QString("oldpass1"));
        QCOMPARE(store.recentRoomIds(), QStringList{"500"});
        QVERIFY(store.save());

        const Stored raw = read_raw(CKeepData::filePath());
        QVERIFY(raw.password != keep_scramble("oldpass1"));
        QVERIFY(orvsys::is_protected_blob(QByteArray::fromBase64(raw.password.toLatin1()).toStdString()));
        // Loading once more shows that the rewritten password can be opened again, not just that
        // its form on disk has changed.
        CKeepData again;
        again.load();
        QCOMPARE(again.password(), QString("oldpass1"));
    }

    void passwordOnlyOpensForItsOwnKey()
    {
        CKeepData store;
        store.setAccount("me@x.org");
        store.setPassword("topsecret");
        QVERIFY(store.save());

        // Another user: another data directory with a key of its own, and the file
        // copied into it.
        QTemporaryDir other;
        // Taken before the variable changes, because filePath would afterwards name the file in
        // the other data home.
        const QString own = CKeepData::filePath();
        qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
        std::string sealed;
        // Sealing something first gives the other data home its own folder and key. The copy below
        // needs that folder, as QFile::copy creates no directories.
        QVERIFY(orvsys::protect_data("x", &sealed));
        QVERIFY(QFile::copy(own, CKeepData::filePath()));
        CKeepData foreign;
        foreign.load();
        // Put back ahead of the comparisons, since a failed one returns from the case and the
        // later cases would then work in the other directory.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        // Only the password depends on the key. The account is merely scrambled, so it still loads
        // in the other data home, and a password that cannot be opened does not spoil the rest.
        QCOMPARE(foreign.account(), QString("me@x.org"));
        QVERIFY(foreign.password().isEmpty());

        // The same file with one byte of the sealed password changed.
        Stored raw = read_raw(CKeepData::filePath());
        QByteArray blob = QByteArray::fromBase64(raw.password.toLatin1());
        // Flipping the lowest bit of the last byte leaves the length and the start of the blob
        // unchanged. Encoding it to base64 again keeps the field well formed, so only the opening
        // of the blob can reject it.
        blob[blob.size() - 1] = static_cast<char>(blob.at(blob.size() - 1) ^ 0x01);
        writeStore(stream_of([&](QDataStream& out) {
            out << raw.account << QString::fromLatin1(blob.toBase64()) << raw.name << qint32(0);
        }));
        CKeepData tampered;
        tampered.load();
        QCOMPARE(tampered.account(), QString("me@x.org"));
        QVERIFY(tampered.password().isEmpty());
    }

    void keyIsOwnerOnly()
    {
        CKeepData store;
        store.setPassword("abcdef");
        QVERIFY(store.save());
        const QString key = QString::fromStdString(orvsys::data_protection_key_path());
        QCOMPARE(key, m_dataHome.path() + "/orvmeeting/datakey");
        // The size is checked in bytes on disk, so the key file holds 32 raw bytes and nothing
        // around them.
        QCOMPARE(QFileInfo(key).size(), qint64(32));
        QCOMPARE(mode_of(key), mode_t(0600));
        QCOMPARE(mode_of(QFileInfo(key).absolutePath()), mode_t(0700));

        // A key that others can read is not used: nothing is sealed or opened with it.
        QVERIFY(QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        std::string sealed;
        QVERIFY(!orvsys::protect_data("abc", &sealed));
        CKeepData back;
        // The file still holds the password sealed above, yet it loads as empty, because the key
        // is refused for opening as well as for sealing.
        back.load();
        QVERIFY(back.password().isEmpty());
        back.setPassword("abcdef");
        QVERIFY(back.save());  // the password is left out rather than kept readable
        QVERIFY(read_raw(CKeepData::filePath()).password.isEmpty());
        // Restores 0600, because init does not touch the key and the later cases need one that is
        // accepted.
        QVERIFY(QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // The file is the user's own: in the user's data folder, 0600 in a 0700 folder that
    // saving creates, never in the application directory.
    void theFileIsInTheUsersDataFolder()
    {
        QCOMPARE(CKeepData::filePath(), m_dataHome.path() + "/orvmeeting/ikeep.data");
        QCOMPARE(CKeepData::legacyFilePath(), m_app.file("ikeep.data"));
        // Removes the key together with the folder, so the save below has to create the folder
        // itself, and its 0700 mode is not left over from an earlier case.
        QVERIFY(QDir(m_dataHome.path() + "/orvmeeting").removeRecursively());
        CKeepData store;
        store.setAccount("me@x.org");
        QVERIFY(store.save());
        QCOMPARE(mode_of(CKeepData::filePath()), mode_t(0600));
        QCOMPARE(mode_of(m_dataHome.path() + "/orvmeeting"), mode_t(0700));
        QVERIFY(!QFileInfo::exists(CKeepData::legacyFilePath()));
    }

    // A file of an older version in the application directory is read once and moved:
    // afterwards it is gone there, and a new one there is not read.
    void olderFileInTheApplicationDirectoryIsMovedOnce()
    {
        const QByteArray old = stream_of([](QDataStream& out) {
            out << keep_scramble("old@x.org") << keep_scramble("oldpass1") << QString("Old") << qint32(1)
                << keep_scramble("500");
        });
        m_app.writeFile("ikeep.data", old);
        CKeepData store;
        store.load();
        QCOMPARE(store.account(), QString("old@x.org"));
        QCOMPARE(store.password(), QString("oldpass1"));
        QCOMPARE(store.joinName(), QString("Old"));
        QCOMPARE(store.recentRoomIds(), QStringList{"500"});
        QVERIFY(!QFileInfo::exists(CKeepData::legacyFilePath()));
        QCOMPARE(mode_of(CKeepData::filePath()), mode_t(0600));
        // The older file is gone by now, so these values can only come from the one in the data
        // folder.
        CKeepData moved;
        moved.load();
        QCOMPARE(moved.account(), QString("old@x.org"));
        QCOMPARE(moved.password(), QString("oldpass1"));

        m_app.writeFile("ikeep.data", stream_of([](QDataStream& out) { out << keep_scramble("later@x.org"); }));
        CKeepData again;
        again.load();
        QCOMPARE(again.account(), QString("old@x.org"));
        QVERIFY(QFileInfo::exists(CKeepData::legacyFilePath()));
    }

    // An older file that is a link, or another account's, is neither read nor moved.
    void olderFileNotTheUsersIsLeft_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link") << true;
        QTest::newRow("another account's file") << false;
    }
    void olderFileNotTheUsersIsLeft()
    {
        QFETCH(bool, link);
        // Only root may give a file away, so without root this row is skipped while the link row
        // still runs.
        if (!link && geteuid() != 0)
            QSKIP("needs root to give a file to another account");
        const QByteArray content = stream_of([](QDataStream& out) { out << keep_scramble("first@x.org"); });
        QTemporaryDir elsewhere;
        if (link) {
            QFile target(elsewhere.filePath("target"));
            QVERIFY(target.open(QIODevice::WriteOnly));
            target.write(content);
            target.close();
            QVERIFY(QFile::link(target.fileName(), CKeepData::legacyFilePath()));
        } else {
            m_app.writeFile("ikeep.data", content);
            // The ids only need to differ from those of the account that runs the test.
            QCOMPARE(chown(QFile::encodeName(CKeepData::legacyFilePath()).constData(), 65534, 65534), 0);
        }
        CKeepData store;
        store.load();
        QVERIFY(store.account().isEmpty());
        QVERIFY(!QFileInfo::exists(CKeepData::filePath()));
        // QFileInfo::exists follows a link and isSymLink looks at the link itself, so together
        // they accept either kind of older file as still being there.
        QVERIFY(QFileInfo(CKeepData::legacyFilePath()).exists() || QFileInfo(CKeepData::legacyFilePath()).isSymLink());
    }

    // A link planted at the file's name is replaced by the file, never written through.
    void aPlantedLinkIsReplacedNotFollowed()
    {
        // The folder has to exist before a link can be placed in it, and an earlier case may have
        // removed it.
        QVERIFY(QDir().mkpath(QFileInfo(CKeepData::filePath()).path()));
        orvtest::PlantedLink link(CKeepData::filePath());
        QVERIFY(link.isValid());
        CKeepData store;
        store.setAccount("me@x.org");
        QVERIFY(store.save());
        QVERIFY(!QFileInfo(CKeepData::filePath()).isSymLink());
        // This mode counts only after the link check above, since mode_of would report the mode of
        // a link's target.
        QCOMPARE(mode_of(CKeepData::filePath()), mode_t(0600));
        QVERIFY(link.targetUntouched());
        CKeepData back;
        back.load();
        QCOMPARE(back.account(), QString("me@x.org"));
    }

private:
    // Puts raw bytes at the place where load looks, creating the folder if needed. The file closes
    // when the function returns, so the bytes are on disk before the caller loads them. A failed
    // check here returns from this helper alone, although the case is still marked as failed.
    void writeStore(const QByteArray& bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(CKeepData::filePath()).path()));
        QFile f(CKeepData::filePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    orvtest::TestAppDir m_app;
    QTemporaryDir m_dataHome;
};

ORV_TEST_GUILESS_MAIN(TestKeepData)
#include "tst_ckeepdata.moc"
