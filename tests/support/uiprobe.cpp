/*
 * Lets another process inspect and operate the widgets of a running Qt program over a local
 * socket, whose path comes from the environment variable ORV_UI_PROBE. A request is one line of
 * fields separated by tabs, and its answer is one line of compact JSON. Each line read from a
 * connection goes to answer(), which finds the widget by name and either acts at once or posts the
 * action to the event loop. For posted actions, "ok" therefore means accepted, not done; a later
 * dump shows the effect.
 */
#include "uiprobe.h"

#include "picturecheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QVector>

namespace {

// The id is the object's address in hexadecimal, so it holds only while the object lives; a later
// object may get the same one. Null gives an empty string.
QString idOf(const QObject* o)
{
    return o ? QString::number(quintptr(o), 16) : QString();
}

// The first matching type wins: a label that is itself a window gives its label text, and the
// window title is used only for windows of none of the types above it.
QString textOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* e = qobject_cast<const QTextEdit*>(w))
        return e->toPlainText();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w))
        return e->toPlainText();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    if (w->isWindow())
        return w->windowTitle();
    return QString();
}

// The texts an item view's model holds for each row: the display text and the texts
// of the roles a model defines for itself.
QJsonArray rowsOf(const QAbstractItemView* view)
{
    QJsonArray rows;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return rows;
    // Covers the top-level rows and their first column; children in a tree model are not visited.
    for (int r = 0; r < model->rowCount(); ++r) {
        QJsonArray texts;
        const QModelIndex index = model->index(r, 0);
        // The value just below Qt::UserRole stands for the display role, so the display text comes
        // first. Sixteen roles follow, from UserRole to UserRole + 15.
        for (int role = Qt::UserRole - 1; role < Qt::UserRole + 16; ++role) {
            const QVariant v = model->data(index, role == Qt::UserRole - 1 ? int(Qt::DisplayRole) : role);
            // Empty and non-string values are left out, so a text's place in the array does not
            // tell its role.
            if (v.type() == QVariant::String && !v.toString().isEmpty())
                texts.append(v.toString());
        }
        // Appended even when it has no texts, so the position in rows stays the row number.
        rows.append(texts);
    }
    return rows;
}

// Starts at the parent, so a widget is not within itself; any ancestor of that name will do,
// however far up.
bool within(const QWidget* w, const QString& outer)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->objectName() == outer)
            return true;
    return false;
}

// Returns 0 for an unknown name, which the caller reports as an error.
int keyNamed(const QString& name)
{
    if (name == QLatin1String("Return"))
        return Qt::Key_Return;
    if (name == QLatin1String("Enter"))
        return Qt::Key_Enter;
    if (name == QLatin1String("Escape"))
        return Qt::Key_Escape;
    return 0;
}

// The events go straight to the widget, so it need not have the keyboard focus.
void pressKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    if (w)
        QCoreApplication::sendEvent(w, &release);
}

void clickWidget(QWidget* w)
{
    // click() emits the button's usual signals and does nothing on a disabled button.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->click();
        return;
    }
    const QPoint centre = w->rect().center();
    // Handling the press may delete the widget; the guarded pointer then turns null and no release
    // is sent.
    QPointer<QWidget> target(w);
    QMouseEvent press(QEvent::MouseButtonPress, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    if (!target)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, centre, w->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// Needs at least one point, as first() and last() may not be called on an empty vector; the drag
// request insists on two. The drag ends early if a handler deletes the widget.
void dragOver(QWidget* w, const QVector<QPoint>& points)
{
    QPointer<QWidget> target(w);
    auto send = [&](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        // As in Qt's own events, a move names no button that caused it and reports the held one in
        // buttons. The release names the left button, with none held any more.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, points.first(), Qt::LeftButton);
    for (int i = 1; i < points.size() && target; ++i)
        send(QEvent::MouseMove, points[i], Qt::LeftButton);
    if (target)
        send(QEvent::MouseButtonRelease, points.last(), Qt::NoButton);
}

QByteArray reply(bool ok, const QString& why = QString())
{
    QJsonObject o{{"ok", ok}};
    if (!why.isEmpty())
        o.insert("why", why);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Runs the action from the event loop, while the widget still lives.
template <typename F>
void later(QWidget* w, F action)
{
    // The action starts only after the answer to the request has been written. A click that opens
    // a modal box would otherwise keep the client waiting until the box closes. If the widget is
    // deleted in between, the action is dropped silently.
    QPointer<QWidget> target(w);
    QTimer::singleShot(0, qApp, [target, action] {
        if (target)
            action(target.data());
    });
}

void startProbe()
{
    const QString path = QString::fromLocal8Bit(qgetenv("ORV_UI_PROBE"));
    // Without the variable nothing is opened. A program with no QApplication has no widgets to
    // show, so it gets no probe either.
    if (path.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // The constructor makes the application object the parent, which deletes the probe at the end.
    new UiProbe(path);
}

}  // namespace

// Qt calls the function while the application object is being constructed, so the program's main
// needs no code for the probe.
Q_COREAPP_STARTUP_FUNCTION(startProbe)

UiProbe::UiProbe(const QString& socketPath) : QObject(QCoreApplication::instance()), m_server(new QLocalServer(this))
{
    // A socket file left by a crashed run would make listen() fail.
    QLocalServer::removeServer(socketPath);
    // Restricts connecting to the same user; it has to be set before listen() to take effect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A failure is only reported, and the program runs on without a reachable probe.
    if (!m_server->listen(socketPath))
        qWarning("ui probe: cannot listen on %s", qPrintable(socketPath));
    connect(m_server, &QLocalServer::newConnection, this, &UiProbe::onConnection);
}

void UiProbe::onConnection()
{
    // Takes all waiting connections, since several may have queued up by the time the signal is
    // handled.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void UiProbe::onReadable(QLocalSocket* socket)
{
    // Several requests may arrive together and are answered in order; an unfinished line stays
    // buffered until the rest comes.
    while (socket->canReadLine()) {
        const QString line = QString::fromUtf8(socket->readLine()).remove(QLatin1Char('\n'));
        socket->write(answer(line) + '\n');
    }
}

// "NAME" is an object name, "#CLASS" a class, "=TEXT" a widget's text, "@ID" the
// widget of that id in the dump.
bool UiProbe::matches(const QWidget* w, const QString& name)
{
    if (name.startsWith(QLatin1Char('@')))
        return name.midRef(1) == idOf(w);
    // The class name must match exactly, with its namespace; base classes do not count.
    if (name.startsWith(QLatin1Char('#')))
        return name.midRef(1) == QLatin1String(w->metaObject()->className());
    if (name.startsWith(QLatin1Char('=')))
        return name.midRef(1) == textOf(w);
    return w->objectName() == name;
}

QWidget* UiProbe::find(const QString& name)
{
    // "page/ok" gives the outer name "page" and the inner name "ok": a widget matching "ok" with
    // an ancestor whose object name is "page". Without a slash no ancestor is asked for.
    const QString outer = name.contains(QLatin1Char('/')) ? name.section(QLatin1Char('/'), 0, -2) : QString();
    const QString inner = name.section(QLatin1Char('/'), -1);
    // A visible widget wins at once; the first hidden match is kept for when there is none, so
    // hidden widgets can still be reached.
    QWidget* hidden = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (!matches(w, inner) || (!outer.isEmpty() && !within(w, outer)))
            continue;
        if (w->isVisible())
            return w;
        if (!hidden)
            hidden = w;
    }
    return hidden;
}

QByteArray UiProbe::answer(const QString& line)
{
    // A field cannot contain a tab or a line break, as these separate fields and requests. value()
    // gives an empty string for a missing field, so a short request needs no size check.
    const QStringList f = line.split(QLatin1Char('\t'));
    const QString what = f.value(0);
    if (what == QLatin1String("dump"))
        return dump();
    if (what == QLatin1String("menu")) {
        // An open popup of another kind, such as a combo box's list, makes the cast null and
        // counts as no menu.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return reply(false, "no menu is open");
        for (QAction* a : menu->actions()) {
            if (a->text() == f.value(1) && a->isEnabled() && a->isVisible()) {
                // Chosen as the pointer would: the menu closes and its caller learns the entry.
                later(menu, [a](QWidget* m) {
                    static_cast<QMenu*>(m)->setActiveAction(a);
                    pressKey(m, Qt::Key_Return);
                });
                return reply(true);
            }
        }
        return reply(false, "no such entry");
    }
    // The requests from here on name their widget in the second field, so a missing widget is
    // reported before an unknown request is.
    QWidget* w = find(f.value(1));
    if (!w)
        return reply(false, "no widget " + f.value(1));
    if (what == QLatin1String("click")) {
        later(w, clickWidget);
    } else if (what == QLatin1String("text")) {
        const QString text = f.value(2);
        // Texts are set at once, so slots connected to the change have run before the answer is
        // sent.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(text);
        else if (auto* e = qobject_cast<QTextEdit*>(w))
            e->setPlainText(text);
        else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
            e->setPlainText(text);
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int index = c->findText(text);
            if (index < 0)
                return reply(false, "no entry " + text);
            c->setCurrentIndex(index);
        } else
            return reply(false, "takes no text");
    } else if (what == QLatin1String("key")) {
        const int key = keyNamed(f.value(2));
        if (!key)
            return reply(false, "unknown key");
        later(w, [key](QWidget* target) { pressKey(target, key); });
    } else if (what == QLatin1String("invoke")) {
        const QByteArray slot = f.value(2).toLatin1();
        // Decided by the number of fields, not by content: a trailing tab after the slot name
        // passes an empty string as the argument.
        const bool withArgument = f.size() > 3;
        const QString argument = f.value(3);
        const QMetaObject* meta = w->metaObject();
        // Qt stores signatures in normalised form, so a slot taking const QString& is found as
        // "(QString)" and only a non-const reference keeps its "&".
        const bool byValue = meta->indexOfMethod(slot + "(QString)") >= 0;
        const bool byReference = meta->indexOfMethod(slot + "(QString&)") >= 0;
        // Checked now because the posted call can no longer report a failure to the client.
        if (withArgument ? !byValue && !byReference : meta->indexOfMethod(slot + "()") < 0)
            return reply(false, "no slot " + f.value(2));
        later(w, [slot, withArgument, argument, byValue](QWidget* target) {
            // A captured copy is const in the lambda, so a slot taking QString& gets this local to
            // write to. Its argument is built by hand to carry the type name "QString&"; what the
            // slot writes is discarded.
            QString value = argument;
            if (!withArgument)
                QMetaObject::invokeMethod(target, slot.constData(), Qt::DirectConnection);
            else if (byValue)
                QMetaObject::invokeMethod(target, slot.constData(), Qt::DirectConnection, Q_ARG(QString, value));
            else
                QMetaObject::invokeMethod(target, slot.constData(), Qt::DirectConnection,
                                          QGenericArgument("QString&", &value));
        });
    } else if (what == QLatin1String("drag")) {
        // Pressed at the first point, moved through the others, released at the last.
        QVector<QPoint> points;
        // Reads x and y in pairs from the third field on: the fields 5, 5, 40, 5 give the points
        // (5, 5) and (40, 5). An odd last number is ignored.
        for (int i = 2; i + 1 < f.size(); i += 2)
            points.append(QPoint(f.value(i).toInt(), f.value(i + 1).toInt()));
        if (points.size() < 2)
            return reply(false, "two points at least");
        later(w, [points](QWidget* target) { dragOver(target, points); });
    } else if (what == QLatin1String("grab")) {
        // The widget as it paints now, written as a PNG file.
        if (!w->grab().save(f.value(2), "PNG"))
            return reply(false, "not written");
    } else {
        return reply(false, "unknown request");
    }
    return reply(true);
}

QByteArray UiProbe::dump() const
{
    QJsonArray widgets;
    for (QWidget* w : QApplication::allWidgets()) {
        // The list is flat; a reader rebuilds the tree from pid, which is empty for a widget
        // without a parent.
        QJsonObject o{{"id", idOf(w)},
                      {"pid", idOf(w->parentWidget())},
                      {"c", QString::fromLatin1(w->metaObject()->className())},
                      {"n", w->objectName()},
                      {"v", w->isVisible()}};
        const QString text = textOf(w);
        if (!text.isEmpty())
            o.insert("t", text);
        // Present for checkable buttons alone, so a missing "k" differs from an unchecked false.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            if (b->isCheckable())
                o.insert("k", b->isChecked());
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            o.insert("rows", rowsOf(view));
        // The key lets a test compare the shown picture with an image file without sending pixels.
        if (auto* l = qobject_cast<QLabel*>(w))
            if (l->pixmap() && !l->pixmap()->isNull())
                o.insert("px", orvtest::picture_key(l->pixmap()->toImage()));
        widgets.append(o);
    }
    QJsonArray menu;
    // Disabled entries are listed too, although the menu request refuses to choose them.
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* a : m->actions())
            if (!a->isSeparator())
                menu.append(a->text());
    QJsonObject o{{"ok", true}, {"widgets", widgets}, {"menu", menu}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
