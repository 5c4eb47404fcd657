/*
 * Builds a small fixed-size modal box and wraps it in functions that place it, raise it and block
 * until the user answers. The info, error and question functions make a fresh box on the stack
 * through run_box, while exec_notify_box reuses one the caller owns and the warning uses a
 * QMessageBox. They share place_and_raise, which must come before exec because exec returns only
 * once the box has closed.
 */
#include "shell/msgbox.h"

#include "shell/apputils.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace {

constexpr int kWidth = 280;
constexpr int kHeight = 110;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 25;

void place_and_raise(QWidget* box, QWidget* parent)
{
    // With no parent the box keeps its position. Otherwise x and y start from the present position
    // and center_over gets them to change.
    if (parent) {
        int x = box->x(), y = box->y();
        center_over(parent, box, &x, &y);
        box->move(x, y);
    }
    box->raise();
    box->activateWindow();
    box->showNormal();
}

// Returns QDialog::Accepted after the confirm button and QDialog::Rejected after cancel or the
// close button.
int run_box(const QString& objectName, const QString& icon, bool withCancel, const QString& text, QWidget* parent)
{
    MsgBox box(parent, get_string_var("orv3.note"), text);
    box.setObjectName(objectName);
    box.setIcon(app_dir_path() + icon);
    if (!withCancel)
        box.setButtonsHidden(true, false);
    place_and_raise(&box, parent);
    return box.exec();
}

}  // namespace

// The parent argument is ignored: QDialog gets nullptr, so the box is a top-level window that no
// parent deletes, and whoever creates it must destroy it.
MsgBox::MsgBox(QWidget*) : QDialog(nullptr)
{
    build();
}

MsgBox::MsgBox(QWidget*, const QString& title, const QString& text) : QDialog(nullptr)
{
    build();
    setContent(title, text);
}

void MsgBox::build()
{
    setFixedSize(kWidth, kHeight);
    setModal(true);
    // CustomizeWindowHint drops the default decorations, so the title and close button have to be
    // named here.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    m_icon = new QLabel(this);
    m_icon->setGeometry(20, 20, 36, 36);
    m_icon->setScaledContents(true);

    m_text = new QLabel(this);
    m_text->setGeometry(75, 30, kWidth - 100, 45);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignTop);
    // By default a QLabel guesses whether its text is rich text; plain text shows markup in a
    // message, such as one from the service, as it was received.
    m_text->setTextFormat(Qt::PlainText);

    m_cancel = new QPushButton(QString::fromLocal8Bit("取消"), this);
    // Cancel starts at 280 - 70 - 70 - 20 = 120 and ends at 190; confirm starts at 280 - 70 - 10 =
    // 200 and ends at 270, which leaves gaps of 10.
    m_cancel->setGeometry(kWidth - kButtonWidth - kButtonWidth - 20, kHeight - 35, kButtonWidth, kButtonHeight);
    m_ok = new QPushButton(QString::fromLocal8Bit("确认"), this);
    m_ok->setGeometry(kWidth - kButtonWidth - 10, kHeight - 35, kButtonWidth, kButtonHeight);

    connect(m_ok, SIGNAL(clicked()), this, SLOT(okOperate()));
    connect(m_cancel, SIGNAL(clicked()), this, SLOT(cancelOperate()));
}

void MsgBox::setIcon(const QString& file)
{
    m_icon->setPixmap(QPixmap(file));
}

void MsgBox::setButtonsHidden(bool hideCancel, bool hideOk)
{
    m_cancel->setVisible(!hideCancel);
    m_ok->setVisible(!hideOk);
    m_cancel->setFocus();
}

void MsgBox::setContent(const QString& title, const QString& text)
{
    setWindowTitle(title);
    m_text->setText(text);
}

void MsgBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    // The offset from the box's corner to the cursor stays fixed while dragging. A press at (500,
    // 300) with the box at (450, 280) stores (50, 20), and a move to (520, 310) then puts the box
    // at (470, 290).
    m_dragOffset = event->globalPos() - pos();
}

void MsgBox::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
}

void MsgBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed)
        move(event->globalPos() - m_dragOffset);
}

void MsgBox::okOperate()
{
    accept();
}

void MsgBox::cancelOperate()
{
    reject();
}

void show_info_box(QString text, QWidget* parent)
{
    run_box(QStringLiteral("info"), QStringLiteral("custom/images/warn_tips.png"), false, text, parent);
}

void show_error_box(QString text, QWidget* parent)
{
    run_box(QStringLiteral("error"), QStringLiteral("custom/images/error_tips.png"), false, text, parent);
}

int show_question_box(QString text, QWidget* parent)
{
    return run_box(QStringLiteral("notify"), QStringLiteral("custom/images/warn_tips.png"), true, text, parent);
}

int exec_notify_box(MsgBox* box, QString text, QWidget* parent)
{
    // 0 equals QDialog::Rejected, so a caller without a box gets the same answer as from a cancel.
    if (!box)
        return 0;
    box->setObjectName(QStringLiteral("notify"));
    box->setIcon(app_dir_path() + "custom/images/warn_tips.png");
    box->setContent(get_string_var("orv3.note"), text);
    place_and_raise(box, parent);
    return box->exec();
}

void show_warning_messagebox(QString text, QWidget* parent)
{
    QMessageBox box;
    box.setObjectName(QStringLiteral("warn"));
    box.setFixedSize(339, 137);
    box.setWindowTitle(QString::fromLocal8Bit("警告"));
    box.setText(text);
    box.setWindowFlags(Qt::WindowStaysOnTopHint);
    box.addButton(get_string_var("orv3.confirm"), QMessageBox::ActionRole);
    box.setIcon(QMessageBox::Warning);
    box.setWindowIcon(QIcon(app_dir_path() + "custom/images/head.png"));
    place_and_raise(&box, parent);
    box.exec();
}

bool open_url_or_offer_copy(const QUrl& url, const QString& question, QWidget* parent)
{
    if (QDesktopServices::openUrl(url))
        return true;
    if (show_question_box(question, parent) == QDialog::Accepted)
        QGuiApplication::clipboard()->setText(url.isLocalFile() ? url.toLocalFile() : url.toString());
    return false;
}
