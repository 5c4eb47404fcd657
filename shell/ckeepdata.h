// The remembered login: account, password, last join name and recent room ids,
// kept between runs in "ikeep.data" in the user's own data folder (0600 in a 0700
// folder), where another account of the machine cannot see it.
#pragma once

#include <QString>
#include <QStringList>

class QIODevice;

class CKeepData {
public:
    CKeepData();

    // Reads the file into the fields; a missing file leaves them empty. A field the
    // file cannot give (ends early, damaged) stays empty. Without a file of its own the
    // user's file of an older version in the application directory is read once and
    // moved to the data folder (one of another account, or a link, is left unread).
    void load();

    // Replaces the file with the fields; the old file stays until the new one is
    // complete, and a link at its name is replaced, not followed. False (and logged)
    // when it cannot be written.
    bool save();

    bool containsRoomId(const QString& id) const;

    // Empties the three texts and the list.
    void clear();

    // "ikeep.data" in the user's data folder (orvsys::user_data_folder); empty when
    // there is none.
    static QString filePath();
    // Where older versions kept it: "ikeep.data" in the application directory.
    static QString legacyFilePath();

    QString account() const { return m_account; }
    void setAccount(const QString& account) { m_account = account; }
    QString password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    QString joinName() const { return m_joinName; }
    void setJoinName(const QString& name) { m_joinName = name; }
    // Oldest first.
    const QStringList& recentRoomIds() const { return m_recentRoomIds; }
    void setRecentRoomIds(const QStringList& ids) { m_recentRoomIds = ids; }

private:
    void read(QIODevice* device);
    // The older file, when it is this user's: read, saved to filePath() and removed.
    void moveLegacyFile();

    QString m_account;
    QString m_password;
    QString m_joinName;
    QStringList m_recentRoomIds;
};

// The stored form of the account and the room ids: each UTF-8 byte of the text
// xor a constant, one character per byte. Any text round-trips.
QString keep_scramble(const QString& text);
QString keep_unscramble(const QString& stored);

// The stored form of the password: Base64 of the per-user protected UTF-8 bytes;
// empty for an empty password, and also when no protection can be had (the
// password is then not kept rather than kept readable).
QString keep_protect_password(const QString& password);

// Reads the stored password: the protected form, or the older scrambled form. A
// protected value that does not open here (another user's key, changed bytes)
// gives an empty text.
QString keep_read_password(const QString& stored);
