/*
 * Each source becomes a checkable button in a grid four wide, stored with the key it was added
 * under. Choosing one, by the share button or by a double click, passes that key to the room and
 * closes the page; closing and cancelling both end in closeSharePage. m_order gives the grid
 * positions and m_buttons the keys, so the two are filled and cleared together. The page also
 * creates the selector popup and places it above a given point.
 */
#include "modules/csharedpage.h"

#include "modules/cshareselector.h"
#include "modules/iroompagehost.h"
#include "modules/mytoolbutton.h"
#include "modules/sharethumbnails.h"
#include "ui_sharepage.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPixmap>

int share_grid_height(int count)
{
    // A started row counts as a full one: 9 sources make 2 + 1 = 3 rows and 600 pixels, while 4
    // sources need only 200 and are raised to 400.
    const int rows = count / 4 + (count % 4 > 0 ? 1 : 0);
    return std::max(rows * 200, 400);
}

CSharedPage::CSharedPage(QWidget* parent, QWidget* roomWindow)
    : QWidget(parent), ui(new Ui::SharePage), m_room(dynamic_cast<IRoomPageHost*>(roomWindow))
{
    ui->setupUi(this);
    setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromUtf8("共享屏幕"));

    m_grid = new QGridLayout;
    m_grid->setContentsMargins(5, 5, 5, 5);
    m_grid->setSpacing(5);
    m_content = new QWidget(this);
    // The equal minimum and maximum fix the size, so a content taller than the scroll area scrolls
    // instead of shrinking. Four buttons of 195, three gaps of 5 and two margins of 5 make 805,
    // which fits into 821.
    m_content->setMinimumSize(821, 400);
    m_content->setMaximumSize(821, 400);
    m_content->setLayout(m_grid);
    ui->scrollArea->setWidget(m_content);

    connect(ui->pushButton_share_cancel, SIGNAL(clicked()), this, SIGNAL(closeSharePage()));
    connect(ui->pushButton_shared, SIGNAL(clicked()), this, SLOT(slot_shared_clicked()));

    hide();
    ui->pushButton_shared->installEventFilter(this);
    ui->pushButton_share_cancel->installEventFilter(this);

    m_selector = new CShareSelector(roomWindow);
    m_selector->hide();
}

CSharedPage::~CSharedPage()
{
    // The room window owns the selector it was made for; one made without a room
    // window is this page's.
    if (m_selector && !m_selector->parent())
        delete m_selector;
    delete ui;
}

void CSharedPage::addItem(const QString& picturePath, const kovi::orv::ScreenWindow* source)
{
    if (!source)
        return;
    QString path = picturePath;
    path.replace('\\', '/');
    MyToolButton* button = new MyToolButton(this);
    button->setMinimumSize(195, 170);
    QPixmap picture(path);
    // A picture that cannot be loaded leaves the button without an icon; the source can still be
    // chosen by its title.
    if (!picture.isNull())
        button->setIcon(picture.scaled(190, 140, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    button->setIconSize(QSize(190, 140));
    const QString name = QString::fromUtf8(source->name.data(), int(source->name.size()));
    button->setText(share_source_title(name, source->kind));
    button->setToolTip(name);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    const int n = m_order.size();
    // The number of buttons so far gives the cell: with 6 present, the next goes to row 1, column
    // 2.
    m_grid->addWidget(button, n / 4, n % 4);
    // The key is picturePath as it came in, not the copy with its slashes changed, so the room
    // gets back exactly the text it supplied.
    m_buttons.insert(button, picturePath);
    m_order.append(button);
    connect(button, SIGNAL(doubleClicked(MyToolButton*)), this, SLOT(slot_itemClicked(MyToolButton*)));
}

void CSharedPage::clearItems()
{
    // takeAt hands the layout item over to the caller, hence the delete below, and returns null
    // once the grid is empty, which ends the loop.
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        // The button double-clicked to choose closes the page, which clears it: the
        // buttons leave the grid now and are deleted once their own event is over
        // (or with the page, should it go first).
        if (QWidget* button = item->widget()) {
            button->hide();
            button->setParent(this);
            button->deleteLater();
        }
        delete item;
    }
    m_buttons.clear();
    m_order.clear();
}

// Only sizes the grid area for count sources; it adds and removes no buttons.
void CSharedPage::setItemCount(int count)
{
    const int height = share_grid_height(count);
    m_content->setMinimumSize(821, height);
    m_content->setMaximumSize(821, height);
}

void CSharedPage::setItemClicked()
{
    qDebug() << "setItemClicked b";
    if (!m_order.isEmpty())
        m_order.first()->setChecked(true);
    qDebug() << "setItemClicked e";
}

// Takes the checked button; the buttons are auto-exclusive, so there is at most one. With none
// checked the page stays open.
void CSharedPage::slot_shared_clicked()
{
    for (MyToolButton* button : m_order)
        if (button->isChecked()) {
            if (m_room)
                m_room->switchShareScreen(m_buttons.value(button));
            close();
            // The loop must end here: closing emits closeSharePage, and a receiver that clears the
            // items empties the list being walked.
            return;
        }
    qDebug() << "no item selectd";
}

void CSharedPage::slot_itemClicked(MyToolButton* button)
{
    if (!m_buttons.contains(button))
        return;
    if (m_room)
        m_room->switchShareScreen(m_buttons.value(button));
    close();
}

void CSharedPage::closeEvent(QCloseEvent* event)
{
    emit closeSharePage();
    QWidget::closeEvent(event);
}

bool CSharedPage::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows the space bar on both buttons, so a focused one cannot be pressed with it. The
    // event type is tested before the cast, because only key events are QKeyEvent objects.
    if ((watched == ui->pushButton_shared || watched == ui->pushButton_share_cancel)
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CSharedPage::showSelector(bool on, int x, int y)
{
    if (!m_selector)
        return;
    if (on) {
        // y is where the popup's lower edge goes: y = 700 with a height of 100 puts its top at
        // 600. It is moved before it is shown, so it does not appear at its old place first.
        m_selector->move(x, y - m_selector->height());
        m_selector->show();
        m_selector->raise();
    } else {
        m_selector->hide();
    }
}

void CSharedPage::moveSelector(int x, int y)
{
    // A hidden popup is not moved, since showSelector places it anew, and coordinates of 0 or less
    // are ignored.
    if (m_selector && m_selector->isVisible() && x > 0 && y > 0)
        m_selector->move(x, y - m_selector->height());
}

bool CSharedPage::isFluencyFirst() const
{
    return ui->checkBox_usePlayMode->isChecked();
}

bool CSharedPage::isSharePcAudio() const
{
    return ui->checkBox_sharePcAudio->isChecked();
}
