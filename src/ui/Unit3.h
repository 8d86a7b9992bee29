#pragma once

#include <QWidget>

// The program information window.
class TForm3 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
};
