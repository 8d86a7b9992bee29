#pragma once

#include <QString>
#include <QWidget>

QT_BEGIN_NAMESPACE
class QLineEdit;
QT_END_NAMESPACE

class SpinArrow;

// A spin field: an edit that shows one line, with a pair of small arrow buttons at its
// right edge.
//
// Its text is exactly what the user typed ("05" stays "05"); only the arrows, the Up and
// Down keys and leaving the field with a value out of range replace it with a number:
// the arrows and keys with at least setStepDigits() digits ("07" steps up to "8", or to
// "08" with two), leaving the field with a plain one. Typed keys are filtered (digits, "+", "-", the decimal separator and control
// keys other than Enter), pasted text is not. A text with line breaks keeps them; only
// the part before the first break is in view and editable, the rest is carried along.
class SpinEdit : public QWidget
{
    Q_OBJECT

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

    int maxValue() const { return m_max; }
    void setRange(int min, int max);

    // The text read as a whole number; a text that is not one counts as the minimum.
    int value() const;
    void setValue(int value);

    // The fewest digits the arrows and the Up and Down keys write, zeros leading; 1 by
    // default.
    void setStepDigits(int digits) { m_stepDigits = digits; }

    QLineEdit *lineEdit() const { return m_edit; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void textChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class SpinArrow;

    void step(int delta);
    void arrowPressed();
    void editTextChanged();
    void fitHeightToFont();
    int fittedHeight() const;
    bool filterKey(QKeyEvent *event);

    QLineEdit *m_edit;
    SpinArrow *m_up;
    SpinArrow *m_down;
    QString m_line;   // the line in view, as held (the edit shows it for display)
    QString m_hidden; // from the first line break on
    int m_min = 0;
    int m_max = 100;
    int m_stepDigits = 1;
};
