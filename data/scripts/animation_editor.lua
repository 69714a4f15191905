-- The animation editor: the picture is placed with the transformation handles at the
-- timeline's current frame; each placing becomes a key point of the row "picture", and
-- between key points the picture moves in a straight line. Pressing or dragging on the
-- time scale shows the picture where it is at that frame.
AnimationEditor = {}
local E = AnimationEditor

-- The places of the key points, in the order of the row's key points ({x, y} of the
-- picture's centre). Key points keep their order when dragged, so the index stays.
E.places = {}

local function find(win, id, class)
    local w = win.GetWidget(id, true)
    return w and __cast(w.get(), class)
end

-- The key points as {frame, index}, in order.
local function keys()
    local out, it, i = {}, E.bar.GetKeyPoints(), 0
    while not it.IsEnd() do
        i = i + 1
        out[i] = it.Get().GetFrame()
        it.Next()
    end
    return out
end

-- Where the picture's centre is at a frame: on a key point its place, between two
-- the straight line between them, before the first or after the last the end's place.
function E.PlaceAt(frame)
    local frames = keys()
    if #frames == 0 then return nil end
    local before, after
    for i, f in ipairs(frames) do
        if f <= frame then before = i elseif not after then after = i end
    end
    if not before then return E.places[after] end
    if not after then return E.places[before] end
    local a, b = E.places[before], E.places[after]
    local t = (frame - frames[before]) / (frames[after] - frames[before])
    return {x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t}
end

-- The picture and its handles at the place.
function E.ShowPlace(place)
    if not place then return end
    E.picture.SetOffset(place.x - E.w / 2, place.y - E.h / 2)
    local loc = velm.misc.Location()
    loc.Pos.X, loc.Pos.Y = place.x, place.y
    local c = loc.Contour
    c.Point(0).X, c.Point(0).Y = -E.w / 2, -E.h / 2
    c.Point(1).X, c.Point(1).Y = E.w / 2, -E.h / 2
    c.Point(2).X, c.Point(2).Y = E.w / 2, E.h / 2
    c.Point(3).X, c.Point(3).Y = -E.w / 2, E.h / 2
    E.handles.SetLocation(loc)
    E.handles.PivotToCenter()
end

-- A key point at the frame with the picture's place (replacing the place of one there).
function E.SetKey(frame, x, y)
    local existing = E.bar.GetKeyPointByFrame(frame)
    E.bar.InsertKeyPoint(frame, true, 0)
    for i, f in ipairs(keys()) do
        if f == frame then
            if existing then E.places[i] = {x = x, y = y} else table.insert(E.places, i, {x = x, y = y}) end
        end
    end
end

function E.Start(win)
    E.timeline = find(win, 'timeline', 'velm.gui.CTimeLineWidget')
    E.handles = find(win, 'handles', 'velm.gui.CTransformationWidget')
    E.picture = find(win, 'picture', 'velm.gui.CWidget')
    if not (E.timeline and E.handles and E.picture) then return end
    local size = E.picture.GetSize()
    E.w, E.h = size.X, size.Y
    -- No resize or turn handles: the frame only moves, dragged by the picture.
    E.handles.SetTransformFlags(0)
    E.bar = E.timeline.AddAnimationBar('picture', 1)
    E.places = {}
    local offset = E.picture.GetOffset()
    E.SetKey(0, offset.X + E.w / 2, offset.Y + E.h / 2)
    E.SetKey(E.timeline.GetTotalFrames() - 1, offset.X + E.w / 2 + 500, offset.Y + E.h / 2 + 150)
    E.timeline.SetCurrentFrame(0, false)
    E.ShowPlace(E.PlaceAt(0))
end

function E.DoUpdate(win)
    if not E.bar then E.Start(win) end
end

function E.OnChildAction(win, action, sender)
    if not E.bar then return end
    local a = action.c_str()
    if a == 'value_changed' or a == 'key_point_changed' or a == 'key_point_changing_ended' then
        E.ShowPlace(E.PlaceAt(E.timeline.GetCurrentFrame()))
    elseif a == 'changed' then
        -- The handles moved the picture: its place at the current frame is a key point now.
        local pos = E.handles.GetLocation().Pos
        E.SetKey(E.timeline.GetCurrentFrame(), pos.X, pos.Y)
        E.picture.SetOffset(pos.X - E.w / 2, pos.Y - E.h / 2)
    elseif a == 'transform_ended' then
        E.ShowPlace(E.PlaceAt(E.timeline.GetCurrentFrame()))
    end
end

-- A press on the picture that nothing else took drags the frame (and the picture) along.
function E.OnMouseDown(win, p, b, m, bc)
    if win.SuperOnMouseDown(p, b, m, bc) then return true end
    if bc or not E.bar then return false end
    local o = E.picture.GetOffset()
    if p.X >= o.X and p.X < o.X + E.w and p.Y >= o.Y and p.Y < o.Y + E.h then
        E.handles.BeginMoving(velm.misc.FloatVector(p.X, p.Y))
        return true
    end
    return false
end

-- Everything else is the window's own handling.
function E.OnMouseUp(win, p, b, m, bc) return win.SuperOnMouseUp(p, b, m, bc) end
function E.OnMouseMove(win, p, m, bc) return win.SuperOnMouseMove(p, m, bc) end
function E.OnDoubleClick(win, p, m, bc) return win.SuperOnDoubleClick(p, m, bc) end
function E.OnMouseWheel(win, p, s, m, bc) return win.SuperOnMouseWheel(p, s, m, bc) end
function E.OnChar(win, c, m, d, bc) return win.SuperOnChar(c, m, d, bc) end
function E.OnKeyDown(win, k, m, d, bc) return win.SuperOnKeyDown(k, m, d, bc) end
function E.OnKeyUp(win, k, m, d, bc) return win.SuperOnKeyUp(k, m, d, bc) end
function E.DoDraw(win, renderer) end
