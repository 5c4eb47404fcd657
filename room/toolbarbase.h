// Base of the room window's bars: a plain widget that paints its style sheet.
#pragma once

#include <QWidget>

class CNumToolButton;
class QHBoxLayout;
class QToolButton;

class ToolbarBase : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarBase(QWidget* parent);

    QToolButton* createButton(const QString& objectName, const QString& text, const QString& toolTip);
    CNumToolButton* createNumButton(const QString& objectName, const QString& text, const QString& toolTip);

private:
    // Names, labels and places a button made by one of the two above.
    QToolButton* addButton(QToolButton* button, const QString& objectName, const QString& text, const QString& toolTip);

protected:
    void paintEvent(QPaintEvent* event) override;

    QHBoxLayout* m_layout = nullptr;
};
