#pragma once
// Shared pieces of the velm.gui registrations.
//
// A widget kind of another file registers like this (its own Register...
// function in bindings/bindings.h, called from bindings/register.cpp after
// velm::gui::RegisterScriptClasses, which makes the bases):
//
//   NamespaceDeclaration gui("gui");
//   script::AddWidgetClass<CListWidget>(gui, "CListWidget")   // base CWidget
//       .AddCreator(&script::MakeDefault<CListWidget>)        // as the factory makes it
//       .AddMethod("AddItem", &CListWidget::AddItem);
//   script::InsertGuiNamespace(host, gui);
//
// AddWidgetClass adds the class and its pointer class "<name>PtrT"; a kind
// with another base names it: AddWidgetClass<CTreeWidget, CWidget>. Engine
// widgets are counted: a script-owned widget holds one reference, so it
// survives being added to a tree and removed again, and a tree keeps a widget
// the script let go. Bind virtual operations with their member pointers
// (&CBaseWidget::SetOffset): the call dispatches on the object's own class.
#include "gui/widget.h"
#include "gui/widget_factory.h"
#include "platform/mluabind/mluabind.h"

#include <new>
#include <string>

namespace velm { namespace lua { class CLua; } }

namespace velm { namespace gui { namespace script {

using mluabind::NamespaceDeclaration;

// A no-argument script constructor: the object the widget factory's creator
// makes for the kind's tag, before any XML is loaded.
template <class T>
T* MakeDefault() {
    T* object = CreateDefault<T>();
    if (!object) throw std::bad_alloc();
    return object;
}

// The pointer class "<name>PtrT" over boost::intrusive_ptr<T>.
template <class T>
mluabind::impl::CustomClass<boost::intrusive_ptr<T>>& PtrClass(const std::string& name) {
    return mluabind::PtrClass<boost::intrusive_ptr<T>>(name + "PtrT");
}

// Adds the class of a widget kind T (registered base B) and then its pointer
// class to ns; returns the class so its members follow in one chain.
template <class T, class B = CWidget>
mluabind::impl::CustomClass<T>& AddWidgetClass(NamespaceDeclaration& ns, const std::string& name) {
    auto& cls = mluabind::Class<T>(name).template AddBase<B>();
    ns.AddClass(cls).AddClass(PtrClass<T>(name));
    return cls;
}

// Inserts a namespace built as "gui" under the table velm.
void InsertGuiNamespace(lua::CLua& host, NamespaceDeclaration& gui);

}}} // namespace velm::gui::script
