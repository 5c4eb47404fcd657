// The prompt for the password of a protected room. It checks nothing itself: its
// owner hashes the typed text, asks the web service and hides the prompt.
#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class passValidateDlg;
}

class CPassValidateDlg : public QWidget {
    Q_OBJECT
public:
    explicit CPassValidateDlg(QWidget* parent = nullptr);
    ~CPassValidateDlg() override;

    QString password() const;
    void clearPassword();

    Ui::passValidateDlg* form() const { return ui; }

public slots:
    void slot_confirm_click();
    void slot_cancel_click();

signals:
    void sig_confirm_click(QString password);

private:
    Ui::passValidateDlg* ui;
};
