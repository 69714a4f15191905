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
    local element = kesta.misc.GetGUISettings().GetChildByAttributeRef("window", "id", id, true)
    if element == nil then return nil end
    local window = velm.gui.CWindowPtrT(velm.gui.CWindow())
    window.get().Load(element, kesta.misc.GetGUITemplatesSettings())
    window.get().UpdateLayout()
    return window
end

-- Runs a loaded window as the modal child of parent, in the middle of it, and
-- gives its result.
function dialogs.run(parent, window)
    if parent == nil or window == nil then return 0 end
    local outer, inner = parent.GetSize(), window.get().GetSize()
    window.get().SetOffset((outer.X - inner.X) * 0.5, (outer.Y - inner.Y) * 0.5)
    return parent.DoModal(window)
end

-- The text of a label (by id).
function dialogs.set_text(window, id, text)
    local label = dialogs.widget(window, id, velm.gui.CLabelWidget)
    if label then label.SetText(text) end
end

-- Sets a label's text to make(value) (value itself without make). A value with
-- which the text would not fit the label (wider than it, or, for a label that
-- wraps, higher than it) is cut to its longest start that fits, ending in "...",
-- or to "..." alone: the text around the value is always kept.
function dialogs.fit_text(label, value, make, wraps)
    make = make or function(s) return s end
    local function fits(s)
        if wraps then
            -- Wrapping breaks no word: the value must fit a line of its own.
            label.SetMultiLine(false)
            label.SetText(s)
            local wide = label.GetPreferredSize().X > label.GetSize().X
            label.SetMultiLine(true)
            if wide then return false end
        end
        label.SetText(make(s))
        local want, have = label.GetPreferredSize(), label.GetSize()
        if wraps then return want.Y <= have.Y end
        return want.X <= have.X
    end
    if fits(value) or value == "" then return end
    -- Names come in the ANSI code page, where a character may take two bytes:
    -- counted as wide characters, a start never ends in half of one.
    local chars = std.wstring(value)
    local function start(n) return chars.substr(0, n).c_str():gsub("%s+$", "") .. "..." end
    -- The most characters that fit, found by halving.
    local low, high = 0, chars.size() - 1
    while low < high do
        local mid = math.floor((low + high + 1) / 2)
        if fits(start(mid)) then low = mid else high = mid - 1 end
    end
    label.SetText(make(start(low)))
end

-- A window with a handler table hands every event to the table: the handlers
-- a table leaves out go on to the window's own handling.
function dialogs.handlers(t)
    local function pass(name)
        local super = "Super" .. name
        t[name] = t[name] or function(window, ...) return window[super](...) end
    end
    for _, name in ipairs({"OnChar", "OnKeyDown", "OnKeyUp", "OnMouseMove", "OnMouseDown", "OnMouseUp",
                           "OnDoubleClick", "OnMouseWheel"}) do
        pass(name)
    end
    t.DoDraw = t.DoDraw or function() end
    t.DoUpdate = t.DoUpdate or function() end
    t.OnChildAction = t.OnChildAction or function() end
    return t
end

-- The id of the widget that raised a press, or nil for any other action.
function dialogs.pressed(action, sender)
    if sender == nil or tostring(action) ~= "pressed" then return nil end
    return tostring(sender.GetId())
end

-- Key codes the dialogs answer.
dialogs.KEY_ENTER = 13
dialogs.KEY_ESCAPE = 27

-- True when a key is the window's to answer: it is no broadcast and no window
-- is open over it (a window's handlers see keys before the window over it).
function dialogs.own_key(window, broadcast)
    if broadcast then return false end
    local child = window.GetChildWindow()
    return child == nil or child.get() == nil
end

-- A function that ends a window's modal run with that result.
function dialogs.ender(result)
    return function(window) window.EndModal(result) end
end

-- An OnKeyDown handler that answers Enter and Escape with the given functions
-- (of the window) and hands every other key on.
function dialogs.key_handler(enter, escape)
    return function(window, key, modifiers, data, broadcast)
        local answer = (key == dialogs.KEY_ENTER and enter) or (key == dialogs.KEY_ESCAPE and escape) or nil
        if answer and dialogs.own_key(window, broadcast) then
            answer(window)
            return true
        end
        return window.SuperOnKeyDown(key, modifiers, data, broadcast)
    end
end

-- A yes/no question; true when the player agrees. With a value, the question is
-- a format for it, and a long value is cut to keep the question in its place.
function dialogs.confirm(parent, question, value)
    local window = dialogs.load("confirm")
    if window == nil then return false end
    if value == nil then
        dialogs.set_text(window.get(), "question", question)
    else
        local label = dialogs.widget(window.get(), "question", velm.gui.CLabelWidget)
        if label then
            dialogs.fit_text(label, value, function(s) return string.format(question, s) end, true)
        end
    end
    return dialogs.run(parent, window) == 1
end

-- The confirmation window: Yes or Enter agree, No or Escape do not.
confirm_window = dialogs.handlers({})
function confirm_window.OnChildAction(window, action, sender)
    local id = dialogs.pressed(action, sender)
    if id == "yes" then window.EndModal(1) elseif id == "no" then window.EndModal(0) end
end
confirm_window.OnKeyDown = dialogs.key_handler(dialogs.ender(1), dialogs.ender(0))

-- The help windows the game shows once per player: their button, Enter and
-- Escape all close them.
help_window = dialogs.handlers({})
function help_window.OnChildAction(window, action, sender)
    if dialogs.pressed(action, sender) == "ok" then window.EndModal(1) end
end
help_window.OnKeyDown = dialogs.key_handler(dialogs.ender(1), dialogs.ender(1))

return dialogs
