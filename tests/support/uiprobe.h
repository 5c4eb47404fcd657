// A driver of a program's widgets for the tests that run the program itself: a
// library the test preloads into the program (LD_PRELOAD), which then listens on
// the local socket that ORV_UI_PROBE names and answers one line per request line.
// Without that variable it does nothing; the program knows nothing of it.
//
// Requests (fields separated by tabs):
//   dump                     every widget: id, parent id, class, object name, shown,
//                            its text, whether a checkable button is checked; item
//                            views also their rows' texts; a label showing a picture
//                            a key of it ("px", see picturecheck.h)
//   click NAME               clicks the widget (a button's click, else the pointer)
//   text NAME TEXT           sets a line edit's or text edit's text, a combo box's entry
//   key NAME KEY             presses and releases Return, Enter or Escape on the widget
//   menu TEXT                chooses the entry of the open menu with that text
//   invoke NAME SLOT [ARG]   calls the object's slot, with one text argument if given
//   drag NAME X Y X Y ...    the left button pressed at the first point of the widget,
//                            moved through the others, released at the last
//   grab NAME FILE           writes the widget as it paints now as a PNG file
// NAME is an object name, "#CLASS" a widget of that class, "=TEXT" one showing that
// text or "@ID" the one of that id in the dump, or "OUTER/NAME" for a NAME inside a
// widget named OUTER; a shown widget is taken before a hidden one. Actions run from the event loop after the
// answer, so that a dialog they open does not hold the answer back. Answers are JSON:
// {"ok":true} or {"ok":false,"why":...}; dump: {"ok":true,"widgets":[...],"menu":[...]}.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

class UiProbe : public QObject {
    Q_OBJECT
public:
    explicit UiProbe(const QString& socketPath);

private:
    void onConnection();
    void onReadable(QLocalSocket* socket);
    QByteArray answer(const QString& line);
    QByteArray dump() const;
    static bool matches(const QWidget* w, const QString& name);
    static QWidget* find(const QString& name);

    QLocalServer* m_server;
};
