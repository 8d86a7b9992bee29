#pragma once

#include <QWidget>

class QPlainTextEdit;

// The program information window: a fixed text to read and scroll, never to edit.
class TForm3 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);

private:
    QPlainTextEdit *Memo1;
};
