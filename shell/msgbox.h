// The shared modal box and the functions that build, place and run it.
#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QUrl;
class QPushButton;

class MsgBox : public QDialog {
    Q_OBJECT
public:
    explicit MsgBox(QWidget* parent = nullptr);
    MsgBox(QWidget* parent, const QString& title, const QString& text);

    void setIcon(const QString& file);
    void setButtonsHidden(bool hideCancel, bool hideOk);
    void setContent(const QString& title, const QString& text);

    QLabel* textLabel() const { return m_text; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

protected slots:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void okOperate();
    void cancelOperate();

private:
    void build();

    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    bool m_pressed = false;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QPoint m_dragOffset;
};

void show_info_box(QString text, QWidget* parent);
void show_error_box(QString text, QWidget* parent);
int show_question_box(QString text, QWidget* parent);
int exec_notify_box(MsgBox* box, QString text, QWidget* parent);
void show_warning_messagebox(QString text, QWidget* parent);

// Opens url with the desktop's handler. When none opens it, the question (which names
// what is missing and offers the copy) is asked, and a yes puts the address, or the
// path of a local file, on the clipboard. True when the url was opened.
bool open_url_or_offer_copy(const QUrl& url, const QString& question, QWidget* parent);
