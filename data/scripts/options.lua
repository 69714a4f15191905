-- The options dialog: music and sound volume, full screen, the game's own
-- cursor and the table colour. Volumes, cursor and colour take effect while
-- the dialog is open so the player hears and sees them; the screen mode
-- changes only once the player presses OK. Cancel puts back what the dialog
-- changed; the screen mode stays as the player left it.
local options = {}

-- The values the dialog changes while it is open. The screen mode is not one
-- of them: the dialog sets it on OK only, so a mode changed meanwhile (the
-- application's windowed button) is the player's, and Cancel leaves it.
function options.snapshot(o)
    local c = o.GetBackgroundColor()
    return {
        music = o.GetMusicVolume(),
        sound = o.GetSoundVolume(),
        cursor = o.GetGameCursor(),
        color = velm.graphics.Color(c.Red, c.Green, c.Blue, c.Alpha),
    }
end

-- Puts the values of a snapshot back and applies them.
function options.restore(o, s)
    o.SetMusicVolume(s.music)
    o.SetSoundVolume(s.sound)
    o.SetGameCursor(s.cursor)
    o.SetBackgroundColor(s.color)
    o.Apply()
end

-- The table colours the dialog offers, in order (their names are
-- texts.id.colors in the same order).
options.colors = {{46, 74, 58}, {38, 52, 82}, {84, 50, 44}, {60, 60, 64}, {92, 78, 52}}

-- The index of c in the list, or nil.
function options.color_index(c)
    for i, rgb in ipairs(options.colors) do
        if c.Red == rgb[1] and c.Green == rgb[2] and c.Blue == rgb[3] then return i end
    end
    return nil
end

-- The next colour of the list after c (the first one when c is not listed).
function options.next_color(c)
    local i = options.color_index(c)
    local n = options.colors[i and i % #options.colors + 1 or 1]
    return velm.graphics.Color(n[1], n[2], n[3], 255)
end

-- The name of a colour; a colour of the player's own file has none of ours.
function options.color_name(c)
    local i = options.color_index(c)
    return texts.get(i and texts.id.colors[i] or texts.id.own_color)
end

-- The dialogs open now, the innermost last: each run's options record, its
-- full-screen box, the screen mode chosen in it and the record's mode last
-- seen. A run opened inside another leaves the outer one's alone.
local runs = {}

-- The run whose window takes the player's input: the innermost.
local function current_run()
    return runs[#runs]
end

local function show(window, run)
    local o = run.record
    local music = dialogs.widget(window, "music", velm.gui.CSliderWidget)
    if music then music.SetValue(o.GetMusicVolume(), false) end
    local sound = dialogs.widget(window, "sound", velm.gui.CSliderWidget)
    if sound then sound.SetValue(o.GetSoundVolume(), false) end
    run.box = dialogs.widget(window, "full_screen", velm.gui.CCheckboxWidget)
    if run.box then run.box.Check(run.full_screen, false) end
    local cursor = dialogs.widget(window, "game_cursor", velm.gui.CCheckboxWidget)
    if cursor then cursor.Check(o.GetGameCursor(), false) end
    dialogs.set_text(window, "color_name", options.color_name(o.GetBackgroundColor()))
end

-- The record's mode changes under an open dialog only from outside it (the
-- windowed button, OK in a run opened inside it), as the screen mode changes:
-- each box follows, and what it shows is what OK applies.
local function follow_screen_mode()
    for _, run in ipairs(runs) do
        local now = run.record.GetFullScreen()
        if now ~= run.seen then
            run.seen, run.full_screen = now, now
            if run.box then run.box.Check(now, false) end
        end
    end
end

-- Runs the dialog on the options record o; from_game tells whether the game
-- window opened it. 1 when the player kept the changes, 0 when cancelled.
-- However the run ends, even by an error, it leaves the stack, and unless the
-- player kept the changes what it applied is put back.
function options.RunOptions(parent, o, from_game)
    if o == nil then return 0 end
    local before = options.snapshot(o)
    local window = dialogs.load("options")
    if window == nil or parent == nil then return 0 end
    local mode = o.GetFullScreen()
    local run = {record = o, full_screen = mode, seen = mode, table = from_game and parent or nil}
    table.insert(runs, run)
    local ok, result = pcall(function()
        show(window.get(), run)
        return dialogs.run(parent, window)
    end)
    for i = #runs, 1, -1 do
        if runs[i] == run then table.remove(runs, i) break end
    end
    if ok and result == 1 then
        o.SetFullScreen(run.full_screen)
        o.Apply()
        return 1
    end
    options.restore(o, before)
    if not ok then error(result, 0) end
    return 0
end

-- The handlers of the options window.
options_window = dialogs.handlers({})

function options_window.DoUpdate(window)
    follow_screen_mode()
end

function options_window.OnChildAction(window, action, sender)
    local open = current_run()
    if sender == nil or open == nil then return end
    local o = open.record
    local id = tostring(sender.GetId())
    action = tostring(action)
    if action == "value_changed" and (id == "music" or id == "sound") then
        local value = __cast(sender, velm.gui.CSliderWidget).GetValue()
        if id == "music" then o.SetMusicVolume(value) else o.SetSoundVolume(value) end
        o.Apply()
    elseif action == "check_changed" and (id == "full_screen" or id == "game_cursor") then
        local checked = __cast(sender, velm.gui.CCheckboxWidget).IsChecked()
        if id == "full_screen" then
            open.full_screen = checked
        else
            o.SetGameCursor(checked)
            o.Apply()
        end
    elseif action == "pressed" then
        if id == "color" then
            o.SetBackgroundColor(options.next_color(o.GetBackgroundColor()))
            o.Apply()
            dialogs.set_text(window, "color_name", options.color_name(o.GetBackgroundColor()))
            -- The table under the dialog takes the colour now; it takes the kept one back when the dialog ends.
            if open.table then open.table.OnChildAction("color_select", sender) end
        elseif id == "ok" then
            window.EndModal(1)
        elseif id == "cancel" then
            window.EndModal(0)
        end
    end
end

options_window.OnKeyDown = dialogs.key_handler(dialogs.ender(1), dialogs.ender(0))

return options
