#include "html_control/HtmlControlLCI.h"

#include <mutex>
#include <utility>

namespace app_elements::window {

namespace {

std::mutex gHtmlControlFactoryLock;

HtmlControlLCI::Factory& htmlControlFactory()
{
    static HtmlControlLCI::Factory factory;
    return factory;
}

} // namespace

std::unique_ptr<HtmlControlLCI> HtmlControlLCI::create()
{
    Factory factory;
    {
        std::lock_guard hold(gHtmlControlFactoryLock);
        factory = htmlControlFactory();
    }
    return factory ? factory() : nullptr;
}

void HtmlControlLCI::setFactory(Factory factory)
{
    std::lock_guard hold(gHtmlControlFactoryLock);
    htmlControlFactory() = std::move(factory);
}

} // namespace app_elements::window
