/*
 * Input stays plain text, and the context menu is Qt's standard one with its labels swapped just
 * before it is shown.
 */
#include "modules/ctextedit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>

#include <memory>

CTextEdit::CTextEdit(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
}

QString CTextEdit::translatedMenuText(QString text)
{
    static const struct {
        const char* from;
        const char* to;
    } words[] = {{"Undo", "撤销"}, {"Redo", "重做"},   {"Cu&t", "剪切"},      {"Copy", "复制"},
                 {"Paste", "粘贴"}, {"Delete", "删除"}, {"Select All", "全选"}};
    for (const auto& w : words)
        text.replace(QLatin1String(w.from), QString::fromUtf8(w.to), Qt::CaseSensitive);
    return text;
}

void CTextEdit::contextMenuEvent(QContextMenuEvent*)
{
    // createStandardContextMenu leaves the menu to the caller; exec blocks until it is closed, and
    // then the pointer deletes it.
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    for (QAction* action : menu->actions())
        action->setText(translatedMenuText(action->text()));
    menu->move(QCursor::pos());
    menu->exec();
}
