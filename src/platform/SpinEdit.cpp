#include "SpinEdit.h"

#include "LocalText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr int ArrowWidth = 15;
constexpr int FirstRepeatMs = 400;
constexpr int RepeatMs = 100;

qsizetype firstLineBreak(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r') || text.at(i) == QLatin1Char('\n'))
            return i;
    }
    return -1;
}

} // namespace

// One arrow button. A click steps when the button is released over it; held down, it
// steps again after 400 ms and then every 100 ms while the pointer stays on it.
class SpinArrow : public QWidget
{
public:
    SpinArrow(SpinEdit *field, int delta)
        : QWidget(field)
        , m_field(field)
        , m_delta(delta)
        , m_repeat(new QTimer(this))
    {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        connect(m_repeat, &QTimer::timeout, this, [this] {
            m_repeat->setInterval(RepeatMs);
            if (m_down)
                m_field->step(m_delta);
        });
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        setDown(true);
        m_field->arrowPressed();
        m_repeat->start(FirstRepeatMs);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_pressed)
            setDown(rect().contains(event->position().toPoint()));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || !m_pressed)
            return;
        m_pressed = false;
        m_repeat->stop();
        const bool over = m_down;
        setDown(false);
        if (over)
            m_field->step(m_delta);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, palette().color(QPalette::Button));
        const QColor topLeft = palette().color(m_down ? QPalette::Dark : QPalette::Light);
        const QColor bottomRight = palette().color(m_down ? QPalette::Light : QPalette::Dark);
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());

        const int cx = r.center().x() + (m_down ? 1 : 0);
        const int cy = r.center().y() + (m_down ? 1 : 0);
        QPolygon triangle;
        if (m_delta > 0)
            triangle << QPoint(cx - 3, cy + 1) << QPoint(cx + 3, cy + 1) << QPoint(cx, cy - 2);
        else
            triangle << QPoint(cx - 3, cy - 1) << QPoint(cx + 3, cy - 1) << QPoint(cx, cy + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(isEnabled() ? QPalette::ButtonText : QPalette::Dark));
        painter.drawPolygon(triangle);
    }

private:
    void setDown(bool down)
    {
        if (down == m_down)
            return;
        m_down = down;
        update();
    }

    SpinEdit *m_field;
    int m_delta;
    QTimer *m_repeat;
    bool m_pressed = false;
    bool m_down = false;
};

SpinEdit::SpinEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_up(new SpinArrow(this, +1))
    , m_down(new SpinArrow(this, -1))
{
    // Tab reaches the edit; a press on an arrow focuses it through arrowPressed(), which
    // also selects the text, so the click itself must not hand the focus over first.
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    m_edit->setTextMargins(0, 0, ArrowWidth + 1, 0);
    // A multi-line edit control has no length of its own: a long restored text must not
    // be cut at QLineEdit's usual 32,767 characters when the user edits it.
    m_edit->setMaxLength(std::numeric_limits<int>::max());
    connect(m_edit, &QLineEdit::textChanged, this, &SpinEdit::editTextChanged);
    setText(QStringLiteral("0"));
    fitHeightToFont();
}

QString SpinEdit::text() const
{
    return m_line + m_hidden;
}

void SpinEdit::setText(const QString &text)
{
    const qsizetype split = firstLineBreak(text);
    const QSignalBlocker blocker(m_edit);
    m_hidden = split < 0 ? QString() : text.mid(split);
    m_line = split < 0 ? text : text.left(split);
    // Bytes that aren't valid text show as the replacement glyph, but stay as they were
    // in the text until the user edits the line.
    m_edit->setText(LocalText::forDisplay(m_line));
    Q_EMIT textChanged(this->text());
}

void SpinEdit::setRange(int min, int max)
{
    m_min = min;
    m_max = max;
}

int SpinEdit::value() const
{
    // A whole number is leading blanks, an optional sign and digits, with nothing
    // after them. Anything else, a trailing line break included, counts as the minimum.
    const QString t = text();
    qsizetype i = 0;
    while (i < t.size() && t.at(i) == QLatin1Char(' '))
        ++i;
    const qsizetype signAt = i;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    if (i == t.size())
        return m_min;
    for (qsizetype j = i; j < t.size(); ++j) {
        if (t.at(j) < QLatin1Char('0') || t.at(j) > QLatin1Char('9'))
            return m_min;
    }
    bool ok = false;
    const int number = t.mid(signAt).toInt(&ok);
    return ok ? number : m_min;
}

void SpinEdit::setValue(int value)
{
    if (m_max != m_min)
        value = std::clamp(value, m_min, m_max);
    setText(QString::number(value));
}

QSize SpinEdit::sizeHint() const
{
    return QSize(41, fittedHeight());
}

void SpinEdit::step(int delta)
{
    // A number replaces the text: "07" steps up to "8", or "08" with two digits.
    int next = value() + delta;
    if (m_max != m_min)
        next = std::clamp(next, m_min, m_max);
    const QString digits = QString::number(std::abs(next)).rightJustified(m_stepDigits, QLatin1Char('0'));
    setText(next < 0 ? QLatin1Char('-') + digits : digits);
}

void SpinEdit::arrowPressed()
{
    if (!m_edit->hasFocus()) {
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->selectAll();
    }
}

void SpinEdit::editTextChanged()
{
    // Pasted line breaks: what follows the first one moves out of view, kept in order.
    const QString shown = m_edit->text();
    const qsizetype split = firstLineBreak(shown);
    if (split >= 0) {
        const QSignalBlocker blocker(m_edit);
        m_hidden = shown.mid(split) + m_hidden;
        m_edit->setText(shown.left(split));
    }
    m_line = m_edit->text();
    Q_EMIT textChanged(text());
}

// The edit control's height for its font: the line height and its frame and margins.
int SpinEdit::fittedHeight() const
{
    return fontMetrics().height() + 8;
}

void SpinEdit::fitHeightToFont()
{
    resize(width(), fittedHeight());
}

bool SpinEdit::filterKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        step(+1);
        return true;
    case Qt::Key_Down:
        step(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        QApplication::beep();
        return true;
    case Qt::Key_Escape:
        return true; // stays in the field
    default:
        break;
    }

    const QString typed = event->text();
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return false; // navigation, deletion and shortcuts such as paste
    for (const QChar c : typed) {
        if (c.unicode() < 0x20)
            continue;
        const bool accepted = c.isDigit() && c.unicode() < 0x80;
        if (!accepted && c != QLatin1Char('+') && c != QLatin1Char('-')
            && c != QLocale().decimalPoint().front()) {
            QApplication::beep();
            return true;
        }
    }
    return false;
}

bool SpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return filterKey(static_cast<QKeyEvent *>(event));
        case QEvent::FocusOut:
            if (value() != std::clamp(value(), m_min, m_max))
                setValue(value());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_edit->setGeometry(rect());
    // Inside the edit's frame, one pixel short of its right and bottom edges.
    const int arrowsHeight = height() - 5;
    const int x = width() - ArrowWidth - 3;
    const int upHeight = arrowsHeight / 2;
    m_up->setGeometry(x, 2, ArrowWidth, upHeight);
    m_down->setGeometry(x, 2 + upHeight, ArrowWidth, arrowsHeight - upHeight);
    m_up->raise();
    m_down->raise();
}

void SpinEdit::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitHeightToFont();
}
