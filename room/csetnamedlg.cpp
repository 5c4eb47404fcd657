/*
 * Edits a user name under a byte limit counted in GB18030. Typed text is cut back by
 * fit_name_bytes after each edit, and OK trims and measures it once more before the dialog ends
 * with result 1. A refused name leaves the dialog open with a tip, which a mouse press in the edit
 * field clears.
 */
#include "room/csetnamedlg.h"

#include "ui_setnamedlg.h"

#include <QEvent>
#include <QTextCodec>

namespace {

QTextCodec* name_codec()
{
    // Looked up once, on first use. A null result is kept as well, and name_byte_length then
    // counts UTF-8 bytes.
    static QTextCodec* codec = QTextCodec::codecForName("GB18030");
    return codec;
}

}  // namespace

int name_byte_length(const QString& text)
{
    QTextCodec* codec = name_codec();
    return codec ? codec->fromUnicode(text).size() : text.toUtf8().size();
}

QString fit_name_bytes(QString text, int maxBytes)
{
    // Nine common Chinese characters take 18 bytes; with maxBytes 16 one is dropped and 16 bytes
    // remain. The empty test ends the loop even for a negative limit.
    while (!text.isEmpty() && name_byte_length(text) > maxBytes) {
        // Drop a whole character: a surrogate pair goes at once.
        const int drop = text.size() >= 2 && text.at(text.size() - 1).isLowSurrogate()
                && text.at(text.size() - 2).isHighSurrogate() ? 2 : 1;
        text.chop(drop);
    }
    return text;
}

CSetNameDlg::CSetNameDlg(QWidget* parent, QString name)
    : QDialog(parent)
    , ui(new Ui::DialogSetting)
    , m_name(std::move(name))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromUtf8("改名"));
    connect(ui->pushButton_ok, SIGNAL(clicked()), this, SLOT(slot_clickOk()));
    ui->label->setTextFormat(Qt::PlainText);  // a name is shown as typed, never as markup
    ui->label->setText(QString::fromUtf8("修改用户") + '"' + m_name + '"' + QString::fromUtf8("名字"));
    // This limit counts UTF-16 units, so 16 Chinese characters pass it with 32 bytes;
    // slot_textChanged applies the byte limit.
    ui->lineEdit->setMaxLength(kMaxNameBytes);
    // textEdited comes from user input only, so the setText call in the slot does not trigger it
    // again.
    connect(ui->lineEdit, SIGNAL(textEdited(const QString)), this, SLOT(slot_textChanged(const QString)));
    ui->lineEdit->installEventFilter(this);
}

CSetNameDlg::~CSetNameDlg()
{
    delete ui;
}

void CSetNameDlg::slot_clickOk()
{
    const QString text = ui->lineEdit->text().trimmed();
    if (text.isEmpty()) {
        ui->label_tips->setText(QString::fromUtf8("用户名不能为空！"));
        return;
    }
    m_name = text;
    const int bytes = name_byte_length(text);
    if (bytes > kMaxNameBytes || bytes == 0) {
        ui->label_tips->setText(QString::fromUtf8("用户名长度范围:1~16个字符"));
        return;
    }
    done(1);
}

void CSetNameDlg::slot_textChanged(const QString text)
{
    ui->lineEdit->setText(fit_name_bytes(text, kMaxNameBytes));
}

bool CSetNameDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->lineEdit && event->type() == QEvent::MouseButtonPress)
        ui->label_tips->clear();
    return QDialog::eventFilter(watched, event);
}
