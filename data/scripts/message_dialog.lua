-- A message dialog of the game's own: a text and the buttons OK and Cancel.
-- MessageDialog.Show(parent, layoutPath, text) loads the window from the
-- layout file, shows the text and runs the window modally over parent. It
-- returns 1 for OK, 2 for Cancel (0 when the layout cannot be read) and the
-- text the dialog showed, read back after the modal run.

MessageDialog = {}

function MessageDialog.Show(parent, layoutPath, text)
    local layout = velm.core.CSettings()
    if not layout.LoadXml(layoutPath) then
        return 0, ''
    end
    local window = velm.gui.CWindow()
    window.Load(layout.GetChild('window', false), velm.core.CSettingsGroup('templates'))
    window.SetSize(400, 200)
    window.UpdateLayout()
    local label = __cast(window.GetWidget('message', true).get(), 'velm.gui.CLabelWidget')
    label.SetText(text)
    local result = parent.DoModal(window)
    -- The window and its widgets outlive the modal run: the script still holds it.
    return result, label.GetText().c_str()
end

-- Input goes through the window's own handling.
function MessageDialog.OnChar(window, character, modifiers, keyData, broadcast)
    return window.SuperOnChar(character, modifiers, keyData, broadcast)
end

function MessageDialog.OnKeyDown(window, key, modifiers, keyData, broadcast)
    return window.SuperOnKeyDown(key, modifiers, keyData, broadcast)
end

function MessageDialog.OnKeyUp(window, key, modifiers, keyData, broadcast)
    return window.SuperOnKeyUp(key, modifiers, keyData, broadcast)
end

function MessageDialog.OnMouseMove(window, point, modifiers, broadcast)
    return window.SuperOnMouseMove(point, modifiers, broadcast)
end

function MessageDialog.OnMouseDown(window, point, button, modifiers, broadcast)
    return window.SuperOnMouseDown(point, button, modifiers, broadcast)
end

function MessageDialog.OnMouseUp(window, point, button, modifiers, broadcast)
    return window.SuperOnMouseUp(point, button, modifiers, broadcast)
end

function MessageDialog.OnDoubleClick(window, point, modifiers, broadcast)
    return window.SuperOnDoubleClick(point, modifiers, broadcast)
end

function MessageDialog.OnMouseWheel(window, point, steps, modifiers, broadcast)
    return window.SuperOnMouseWheel(point, steps, modifiers, broadcast)
end

-- Drawing and the frame step add nothing to the window's own.
function MessageDialog.DoDraw(window, renderer)
end

function MessageDialog.DoUpdate(window)
end

function MessageDialog.OnChildAction(window, action, sender)
    if action.c_str() ~= 'pressed' or sender == nil then
        return
    end
    local id = sender.GetId().c_str()
    if id == 'ok' then
        window.EndModal(1)
    elseif id == 'cancel' then
        window.EndModal(2)
    end
end
