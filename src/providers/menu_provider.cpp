/*
 * Keeps the side menu's expanded state and the selected page index for QML. setCurrentIndex emits
 * only when the index differs, toggleMenu flips the state and always emits, and the constructor
 * sets the instance that create() hands to QML.
 */
#include "providers/menu_provider.h"

#include <QQmlEngine>

namespace {
MenuProvider *g_instance = nullptr;
}

MenuProvider::MenuProvider(QObject *parent) : QObject(parent)
{
    g_instance = this;
}

MenuProvider::~MenuProvider()
{
    if (g_instance == this)
        g_instance = nullptr;
}

MenuProvider *MenuProvider::instance() { return g_instance; }

MenuProvider *MenuProvider::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(g_instance);
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

void MenuProvider::setCurrentIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    Q_EMIT currentIndexChanged();
}

void MenuProvider::toggleMenu()
{
    m_isExpanded = !m_isExpanded;
    Q_EMIT isExpandedChanged();
}
