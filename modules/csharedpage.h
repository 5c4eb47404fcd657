// The share picker: a stay-on-top window with a grid of the shareable screens and
// windows (thumbnail and title), the share's two options, and the share and cancel
// buttons. It hands the chosen source back to the room by the key it was given.
#pragma once

#include "orv/orvtypes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

namespace Ui {
class SharePage;
}
class CShareSelector;
class IRoomPageHost;
class MyToolButton;
class QGridLayout;

// Height of the picker's grid for count sources: 200 a row of 4, at least 400.
int share_grid_height(int count);

class CSharedPage : public QWidget {
    Q_OBJECT
public:
    CSharedPage(QWidget* parent, QWidget* roomWindow);
    ~CSharedPage() override;

    // A source button with the picture at picturePath; the key names the source
    // when it is chosen.
    void addItem(const QString& picturePath, const kovi::orv::ScreenWindow* source);
    void clearItems();
    void setItemCount(int count);
    // Checks the first source of the grid.
    void setItemClicked();
    void showSelector(bool on, int x, int y);
    void moveSelector(int x, int y);
    bool isFluencyFirst() const;
    bool isSharePcAudio() const;

    CShareSelector* selector() const { return m_selector; }
    // The source buttons in grid order.
    QList<MyToolButton*> items() const { return m_order; }
    QString keyOf(MyToolButton* button) const { return m_buttons.value(button); }
    QWidget* gridWidget() const { return m_content; }
    Ui::SharePage* form() const { return ui; }

signals:
    void closeSharePage();

public slots:
    void slot_shared_clicked();
    void slot_itemClicked(MyToolButton* button);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::SharePage* ui;
    QGridLayout* m_grid;
    QWidget* m_content;
    IRoomPageHost* m_room;
    QMap<MyToolButton*, QString> m_buttons;  // button -> the key of its source
    QList<MyToolButton*> m_order;            // the buttons in grid order
    CShareSelector* m_selector;
};
