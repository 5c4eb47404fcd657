// The chat panel's input box: a text edit whose context menu speaks Chinese. It
// takes plain text only, so pasted markup arrives as its text.
#pragma once

#include <QTextEdit>

class CTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit CTextEdit(QWidget* parent);

    // The standard menu's texts with the Chinese ones in their place.
    static QString translatedMenuText(QString text);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
