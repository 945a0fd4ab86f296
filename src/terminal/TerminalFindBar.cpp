/*
 * Builds the search bar and turns its input into signals. Edits, the case switch, the buttons and
 * the Enter key all end in request(), which emits the current text and case setting with a
 * direction; the answer comes back through setResult(). Escape and the close button go through
 * close(). Keys reach the bar in two ways: the event filter sees those of the text field first,
 * and keyPressEvent() gets what the focused child leaves unhandled.
 */
#include "TerminalFindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TerminalFindBar::TerminalFindBar(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLineEdit(this))
    , m_caseSensitive(new QCheckBox(tr("Match &case"), this))
    , m_result(new QLabel(this))
{
    // A child widget does not paint a background by default, so the parent would show through
    // between the controls.
    setAutoFillBackground(true);
    // Without a cursor of its own the bar would inherit that of its parent.
    setCursor(Qt::ArrowCursor);
    m_text->setPlaceholderText(tr("Find"));
    m_text->setClearButtonEnabled(true);
    m_text->installEventFilter(this);
    // A click on the box leaves the focus in the text field, so typing can go on; Tab still
    // reaches it.
    m_caseSensitive->setFocusPolicy(Qt::TabFocus);

    auto *previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(tr("Previous match (Shift+Enter)"));
    auto *next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(tr("Next match (Enter)"));
    auto *closeButton = new QToolButton(this);
    closeButton->setText(QStringLiteral("\u2715"));
    closeButton->setToolTip(tr("Close (Escape)"));
    closeButton->setAutoRaise(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->addWidget(m_text, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(m_caseSensitive);
    layout->addWidget(m_result);
    layout->addWidget(closeButton);

    connect(m_text, &QLineEdit::textChanged, this, [this] { request(Direction::Incremental); });
    connect(m_caseSensitive, &QCheckBox::toggled, this,
            [this] { request(Direction::Incremental); });
    connect(previous, &QToolButton::clicked, this, [this] { request(Direction::Previous); });
    connect(next, &QToolButton::clicked, this, [this] { request(Direction::Next); });
    connect(closeButton, &QToolButton::clicked, this, &TerminalFindBar::close);
    // Hidden explicitly, so that showing the parent does not show the bar; open() does.
    hide();
}

QString TerminalFindBar::text() const
{
    return m_text->text();
}

Qt::CaseSensitivity TerminalFindBar::caseSensitivity() const
{
    return m_caseSensitive->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void TerminalFindBar::open()
{
    show();
    raise();
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
    // Reopening with the old text emits no textChanged, so the search is requested here to bring
    // matches and count up to date.
    if (!m_text->text().isEmpty())
        request(Direction::Incremental);
}

void TerminalFindBar::setResult(int current, int total)
{
    // An empty field shows no result at all, rather than claiming that nothing matched.
    if (m_text->text().isEmpty())
        m_result->clear();
    else if (total == 0)
        m_result->setText(tr("No matches"));
    else
        m_result->setText(tr("%1 of %2").arg(current).arg(total));
}

void TerminalFindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    // Keys the field leaves alone must not reach the program in the terminal below.
    event->accept();
}

bool TerminalFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Qt reports the main key as Key_Return and the one on the keypad as Key_Enter. Returning
        // true keeps the event from the line edit.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            request(key->modifiers() & Qt::ShiftModifier ? Direction::Previous : Direction::Next);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TerminalFindBar::request(Direction direction)
{
    Q_EMIT findRequested(m_text->text(), caseSensitivity(), direction);
}

// Hides the base class's close(), which is not virtual: a call through a QWidget pointer would not
// emit closed(). The bar is already hidden when listeners run.
void TerminalFindBar::close()
{
    hide();
    Q_EMIT closed();
}
