-- Modal dialogs built from the windows of properties/gui/windows.xml.
local dialogs = {}

-- The widget of a window by id, seen as the given class (nil when missing).
function dialogs.widget(window, id, class)
    local ptr = window.GetWidget(id, true)
    local w = ptr and ptr.get()
    if w == nil then return nil end
    return class and __cast(w, class) or w
end

-- A window loaded from its element in the GUI settings, or nil when the data
-- has no such window.
function dialogs.load(id)
    if kesta == nil or velm.gui == nil then return nil end
    local element = kesta.misc.GetGUISettings().GetChildByAttributeRef("window", "id", id, false)
    if element == nil then return nil end
    local window = velm.gui.CWindowPtrT(velm.gui.CWindow())
    window.get().Load(element, kesta.misc.GetGUITemplatesSettings())
    return window
end

-- Runs a loaded window as the modal child of parent and gives its result.
function dialogs.run(parent, window)
    if parent == nil or window == nil then return 0 end
    return parent.DoModal(window)
end

-- The text of a label (by id) set from the string table.
function dialogs.set_text(window, id, text)
    local label = dialogs.widget(window, id, velm.gui.CLabelWidget)
    if label then label.SetText(text) end
end

-- A yes/no question; true when the player agrees.
function dialogs.confirm(parent, question)
    local window = dialogs.load("confirm")
    if window == nil then return false end
    dialogs.set_text(window.get(), "question", question)
    return dialogs.run(parent, window) == 1
end

-- The handlers of the confirmation window: its two buttons end it.
confirm_window = {}
function confirm_window.OnChildAction(window, action, sender)
    if tostring(action) ~= "pressed" or sender == nil then return end
    local id = tostring(sender.GetId())
    if id == "yes" then window.EndModal(1) elseif id == "no" then window.EndModal(0) end
end
function confirm_window.OnKeyDown(window, key, modifiers, data, broadcast)
    if key == 27 then window.EndModal(0) return true end
    if key == 13 then window.EndModal(1) return true end
    return window.SuperOnKeyDown(key, modifiers, data, broadcast)
end

return dialogs
