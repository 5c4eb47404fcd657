// write_json_value on files of every state, and the avatar colours in turn.
#include "webclient/jsonfile.h"
#include "support/connectionguard.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// Runs write_json_value on real files in a temporary directory and checks what they hold
// afterwards. A data row's starting text goes to disk through write, the call sets one member, and
// read fetches the result: an object is compared member by member, other content byte for byte.
// Further slots cover absent files and folders, an empty path, and the repeating sequence of
// next_avatar_color.
class TestJsonFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // A file that cannot be opened comes back as a marker text, so a comparison can tell it from a
    // file that exists but is empty.
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void write(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        // Truncating matters because the data rows share one path, and the tail of a longer
        // earlier text must not survive behind a shorter one.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private slots:
    void writesOneMember_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");  // compact JSON, or the unchanged text
        QTest::newRow("replace, keep the other member, shorter name")
            << QByteArray("{\"regsitername\":\"a much longer name than before\",\"other\":[1,2]}")
            << QByteArray("{\"other\":[1,2],\"regsitername\":\"张三\"}");
        QTest::newRow("add to an empty object") << QByteArray("{}") << QByteArray("{\"regsitername\":\"张三\"}");
        QTest::newRow("null becomes an object") << QByteArray("null") << QByteArray("{\"regsitername\":\"张三\"}");
        QTest::newRow("not JSON stays") << QByteArray("name=old") << QByteArray("name=old");
        QTest::newRow("empty file stays empty") << QByteArray() << QByteArray();
        QTest::newRow("array stays") << QByteArray("[1,2]") << QByteArray("[1,2]");
        QTest::newRow("text stays") << QByteArray("\"x\"") << QByteArray("\"x\"");
        QTest::newRow("deep nesting stays") << QByteArray(4000, '[') << QByteArray(4000, '[');
    }
    void writesOneMember()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString path = m_dir.filePath("cache.json");
        write(path, before);
        write_json_value(path, "regsitername", QString::fromUtf8("张三"));
        const QByteArray content = read(path);
        const QJsonDocument expected = QJsonDocument::fromJson(after);
        // The expected text picks the comparison: for an object, member order and spacing do not
        // matter, while for [1,2], valid JSON but no object, the bytes must be untouched.
        if (expected.isObject())
            QCOMPARE(QJsonDocument::fromJson(content).object(), expected.object());
        else
            QCOMPARE(content, after);
    }

    void missingFileIsCreatedEmpty()
    {
        const QString path = m_dir.filePath("new.json");
        QFile::remove(path);
        write_json_value(path, "regsitername", "a");
        QCOMPARE(read(path), QByteArray());
        write_json_value(path, "regsitername", "a");
        QCOMPARE(read(path), QByteArray());
        write_json_value(m_dir.filePath("no/such/folder/x.json"), "k", "v");
        QVERIFY(!QFile::exists(m_dir.filePath("no/such/folder/x.json")));
        write_json_value(QString(), "k", "v");
    }

    void avatarColoursInTurn()
    {
        // Four colours repeat, so the fifth call gives the first again. The list starts at the
        // first colour, so no earlier slot may call next_avatar_color.
        const QStringList expected{"rgb(255,214,200)", "rgb(15,214,200)", "rgb(25,214,50)",
                                   "rgb(100,120,200)", "rgb(255,214,200)", "rgb(15,214,200)"};
        QStringList got;
        for (int i = 0; i < 6; ++i)
            got << next_avatar_color();
        QCOMPARE(got, expected);
    }
};

ORV_TEST_GUILESS_MAIN(TestJsonFile)
#include "tst_jsonfile.moc"
