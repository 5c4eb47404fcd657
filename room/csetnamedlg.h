// The rename dialog: a participant's new display name, at most 16 bytes in the
// GB18030 code page the room's peers count names in, trimmed and never empty.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class DialogSetting;
}

// Bytes of text in the code page names are limited in.
int name_byte_length(const QString& text);
// text cut from its end until it fits into maxBytes of that code page.
QString fit_name_bytes(QString text, int maxBytes);

class CSetNameDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxNameBytes = 16;

    CSetNameDlg(QWidget* parent, QString name);
    ~CSetNameDlg() override;

    QString getName() const { return m_name; }
    Ui::DialogSetting* form() const { return ui; }

public slots:
    void slot_clickOk();
    void slot_textChanged(const QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::DialogSetting* ui;
    QString m_name;
};
