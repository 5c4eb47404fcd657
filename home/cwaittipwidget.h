// The home window's waiting overlay: a loading animation in the middle of its parent.
#pragma once

#include <QWidget>

class QLabel;
class QMovie;

class CWaitTipWidget : public QWidget {
    Q_OBJECT
public:
    explicit CWaitTipWidget(QWidget* parent);
    ~CWaitTipWidget() override;

    void showWait(bool show);

private:
    QLabel* m_label;
    QMovie* m_movie;
};
