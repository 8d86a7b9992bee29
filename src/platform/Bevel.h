#pragma once

#include <QWidget>

// A raised bevel frame: a shadow rectangle offset by one pixel, with a highlight
// rectangle drawn over it.
class Bevel : public QWidget
{
    Q_OBJECT

public:
    explicit Bevel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
