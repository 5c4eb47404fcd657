// Shared pieces of the test suites.
#pragma once

#include "support/connectionguard.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace orvtest {

// A temporary application directory for the whole test process: custom/ is copied
// from the sources with the build's rendered images (unless empty is asked for) and the program's application
// directory points at it. Also gives the process its own runtime directory and its own
// data folder (XDG_DATA_HOME), so that files kept for the user stay the test's.
// Create it before anything asks for the application directory.
class TestAppDir {
public:
    explicit TestAppDir(bool withCustom = true);
    QString path() const;  // ends with "/"
    QString file(const QString& relative) const { return path() + relative; }
    bool isValid() const { return m_dir.isValid(); }
    void writeFile(const QString& relative, const QByteArray& content) const;
    // The content of a file in the directory; empty when it cannot be read.
    QByteArray readFile(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_runtime;
    QTemporaryDir m_dataHome;
};

bool copy_tree(const QString& from, const QString& to);

// A link planted at a name where the program writes a file of its own: it points to a
// file of another folder, which must keep its content.
class PlantedLink {
public:
    // Plants the link at linkPath (which must not exist); isValid() says whether it worked.
    explicit PlantedLink(const QString& linkPath);
    bool isValid() const { return m_planted; }
    // The file the link points to still holds what it held.
    bool targetUntouched() const;

private:
    QTemporaryDir m_elsewhere;
    QString m_target;
    bool m_planted = false;
};

// Calls answer with the first modal widget (or, failing that, the first visible
// top-level of the given class) that appears within timeoutMs; polls every 10 ms.
// Returns at once; the answer runs from the event loop, so a following exec() is met.
void answer_modal(std::function<void(QWidget*)> answer, const char* className = nullptr, int timeoutMs = 5000);

// answer_modal for one scope: the answer is dropped when the object goes, so a box
// that never came cannot leave an answer behind for a later test.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer, const char* className = nullptr);
    ~ModalAnswerer();
    bool answered() const { return *m_answered; }

private:
    std::shared_ptr<bool> m_answered;
    QTimer* m_timer;
};

// While it lives, takes the addresses of scheme that the program opens through
// QDesktopServices, in place of a browser or a file manager.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme);
    ~UrlCatcher() override;
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }

private:
    QString m_scheme;
};

// One join request on the local socket of a running client (the "orvmeeting" socket in
// its runtime folder), as another program sends it; false when it cannot be delivered.
bool send_join_request(const QString& socketPath, const QByteArray& message);

// Paths of the program binaries of the build and of the test helpers.
QString app_binary(const QString& name);
QString test_binary(const QString& name);

}  // namespace orvtest
