#!/usr/bin/env python3
"""Builds data/levels/Maze0.VAD .. Maze9.VAD.

Each level is a maze carved on a lattice (rooms on one parity of the coordinates, walls between
them), braided in part so that it has loops as well as dead ends, with a few open halls. The
start and exit cells of the game's level start table are opened and joined to the maze. Walls
get the level's colours (codes 1..64, which the game leaves at the VGA defaults); a few walls
of code 9 sit where blasting them saves a long walk, and a few in the outer wall let a player
blast his way out (which ends the game). Deterministic: run it again and get the same files.

Usage: tools/make_levels.py [OUTPUT_DIR]   (default: data/levels beside this script's parent)
"""

import os
import random
import sys
from collections import deque

BLAST = 9

# Per level: side, start (x, y), exit (x, y), lattice parity of the rooms, share of dead ends
# kept, halls (x0, y0, x1, y1), wall colours, post colour, border colour, interior code-9 walls,
# border code-9 doors, the range of the way's length, first seed. Starts and exits match the game's LevelStartTable.
LEVELS = [
    dict(side=26, start=(2, 2), exit=(22, 3), parity=0, keep_dead_ends=0.0,
         halls=[(6, 6, 12, 12), (14, 14, 20, 20)], colours=[2, 10, 48], post=14, border=6,
         shortcuts=1, doors=[(0, 2), (12, 25)], path=(30, 45), seed=100),
    dict(side=26, start=(2, 2), exit=(24, 1), parity=0, keep_dead_ends=0.3,
         halls=[(10, 10, 14, 16)], colours=[1, 3, 11, 32], post=15, border=5,
         shortcuts=2, doors=[(0, 12), (25, 20)], path=(45, 60), seed=101),
    dict(side=26, start=(2, 2), exit=(11, 14), parity=0, keep_dead_ends=0.45,
         halls=[(18, 4, 22, 8)], colours=[4, 12, 40, 42], post=14, border=1,
         shortcuts=2, doors=[(8, 0), (0, 20)], path=(55, 75), seed=102),
    dict(side=26, start=(2, 2), exit=(24, 24), parity=0, keep_dead_ends=0.55,
         halls=[(4, 16, 8, 22)], colours=[5, 13, 34, 36], post=11, border=2,
         shortcuts=2, doors=[(25, 6), (14, 0)], path=(70, 90), seed=103),
    dict(side=26, start=(2, 2), exit=(24, 24), parity=0, keep_dead_ends=0.65,
         halls=[(14, 4, 18, 8)], colours=[6, 14, 43, 44], post=4, border=3,
         shortcuts=2, doors=[(0, 8), (20, 25)], path=(85, 105), seed=104),
    dict(side=26, start=(2, 2), exit=(24, 24), parity=0, keep_dead_ends=0.75,
         halls=[], colours=[3, 11, 50, 52], post=13, border=4,
         shortcuts=3, doors=[(18, 0), (25, 14)], path=(100, 125), seed=105),
    dict(side=26, start=(2, 2), exit=(24, 24), parity=0, keep_dead_ends=0.8,
         halls=[(10, 10, 12, 12)], colours=[2, 47, 48, 58], post=12, border=5,
         shortcuts=3, doors=[(0, 16), (6, 25)], path=(110, 135), seed=106),
    dict(side=26, start=(6, 6), exit=(23, 23), parity=0, keep_dead_ends=0.85,
         halls=[], colours=[12, 37, 39, 61], post=10, border=1,
         shortcuts=3, doors=[(0, 22), (25, 4)], path=(120, 150), seed=107),
    dict(side=51, start=(3, 24), exit=(23, 23), parity=1, keep_dead_ends=0.85,
         halls=[(35, 35, 41, 41)], colours=[1, 32, 33, 53, 55], post=14, border=6,
         shortcuts=3, doors=[(0, 11), (17, 0)], path=(180, 240), seed=108),
    dict(side=51, start=(25, 25), exit=(49, 1), parity=1, keep_dead_ends=0.9,
         halls=[(5, 39, 11, 45)], colours=[4, 5, 38, 41, 60, 63], post=15, border=13,
         shortcuts=4, doors=[(0, 5), (9, 0)], path=(260, 340), seed=109),
]


def neighbours(x, y, side):
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        nx, ny = x + dx, y + dy
        if 0 <= nx < side and 0 <= ny < side:
            yield nx, ny


def distances(grid, start, side):
    dist = {start: 0}
    queue = deque([start])
    while queue:
        c = queue.popleft()
        for n in neighbours(*c, side):
            if n not in dist and grid[n[0]][n[1]] == 0:
                dist[n] = dist[c] + 1
                queue.append(n)
    return dist


def carve(plan, rng):
    side, p = plan["side"], plan["parity"]
    open_ = [[False] * side for _ in range(side)]
    rooms = [(x, y) for x in range(1, side - 1) for y in range(1, side - 1)
             if x % 2 == p and y % 2 == p]
    room_set = set(rooms)
    # Recursive backtracker: long winding corridors.
    first = rng.choice(rooms)
    open_[first[0]][first[1]] = True
    stack = [first]
    seen = {first}
    while stack:
        x, y = stack[-1]
        options = [(x + dx, y + dy) for dx, dy in ((2, 0), (-2, 0), (0, 2), (0, -2))
                   if (x + dx, y + dy) in room_set and (x + dx, y + dy) not in seen]
        if not options:
            stack.pop()
            continue
        nx, ny = rng.choice(options)
        open_[(x + nx) // 2][(y + ny) // 2] = True
        open_[nx][ny] = True
        seen.add((nx, ny))
        stack.append((nx, ny))
    # Braid: knock through a share of the dead ends to make loops.
    for x, y in rooms:
        exits = [(x + dx // 2, y + dy // 2) for dx, dy in ((2, 0), (-2, 0), (0, 2), (0, -2))
                 if open_[x + dx // 2][y + dy // 2]] if 1 < x < side - 2 and 1 < y < side - 2 else None
        if exits is None or len(exits) != 1 or rng.random() < plan["keep_dead_ends"]:
            continue
        walls = [(x + dx // 2, y + dy // 2) for dx, dy in ((2, 0), (-2, 0), (0, 2), (0, -2))
                 if (x + dx, y + dy) in room_set and not open_[x + dx // 2][y + dy // 2]]
        if walls:
            wx, wy = rng.choice(walls)
            open_[wx][wy] = True
    for x0, y0, x1, y1 in plan["halls"]:
        for x in range(x0, x1 + 1):
            for y in range(y0, y1 + 1):
                open_[x][y] = True
    return open_, room_set


def join(open_, cell, side, p):
    """Opens cell and, if needed, one neighbour so that it meets the lattice's rooms."""
    x, y = cell
    open_[x][y] = True
    if x % 2 == p or y % 2 == p:
        return  # a room or a passage between two rooms
    for nx, ny in neighbours(x, y, side):
        if 0 < nx < side - 1 and 0 < ny < side - 1:
            open_[nx][ny] = True
            return


def build(plan):
    """The first seed from the level's own on whose maze the way to the exit has a length in the
    level's range, so that the levels grow harder."""
    lo, hi = plan["path"]
    for seed in range(plan["seed"], plan["seed"] + 10000):
        grid, length = build_with_seed(plan, seed)
        if lo <= length <= hi:
            return grid
    raise SystemExit("no maze in the path range for seed %d" % plan["seed"])


def build_with_seed(plan, seed):
    rng = random.Random(seed)
    side, p = plan["side"], plan["parity"]
    open_, _ = carve(plan, rng)
    join(open_, plan["start"], side, p)
    join(open_, plan["exit"], side, p)
    grid = [[0] * side for _ in range(side)]
    colours = plan["colours"]
    for x in range(side):
        for y in range(side):
            if open_[x][y] and 0 < x < side - 1 and 0 < y < side - 1:
                continue
            if x in (0, side - 1) or y in (0, side - 1):
                grid[x][y] = plan["border"]
            elif x % 2 != p and y % 2 != p:
                grid[x][y] = plan["post"]
            else:
                # One colour per wall segment between two posts.
                sx, sy = (x - 1 + p) // 2, (y - 1 + p) // 2
                grid[x][y] = colours[(sx * 7 + sy * 13 + (x % 2)) % len(colours)]
    # The gate: the walls around the exit are white.
    ex, ey = plan["exit"]
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            cx, cy = ex + dx, ey + dy
            if 0 < cx < side - 1 and 0 < cy < side - 1 and grid[cx][cy] != 0:
                grid[cx][cy] = 15
    dist = distances(grid, plan["start"], side)
    assert plan["exit"] in dist, "exit unreachable"
    # Shortcuts: the walls between two walkable cells whose removal saves the most steps, inside
    # the square that the blast probe reaches (0..25).
    # The first shortens the way to the exit; the others save steps elsewhere.
    back = distances(grid, plan["exit"], side)
    length = dist[plan["exit"]]
    candidates = []
    for x in range(2, min(side - 2, 24)):
        for y in range(2, min(side - 2, 24)):
            if grid[x][y] == 0 or grid[x][y] == 15:
                continue
            for a, b in (((x - 1, y), (x + 1, y)), ((x, y - 1), (x, y + 1))):
                if a in dist and b in dist:
                    via = min(dist[a] + back[b], dist[b] + back[a]) + 2
                    candidates.append((length - via, abs(dist[a] - dist[b]) - 2, x, y))
    candidates.sort(reverse=True)
    candidates = [(gain, x, y) for _, gain, x, y in candidates[:1]] + \
        sorted(((gain, x, y) for _, gain, x, y in candidates[1:]), reverse=True)
    chosen = []
    for gain, x, y in candidates:
        if len(chosen) == plan["shortcuts"]:
            break
        if gain >= 6 and all(abs(x - cx) + abs(y - cy) > 4 for cx, cy in chosen):
            chosen.append((x, y))
    for x, y in chosen:
        grid[x][y] = BLAST
    # Doors in the outer wall: the border cell and the walls behind it up to a walkable cell.
    for bx, by in plan["doors"]:
        dx = 1 if bx == 0 else -1 if bx == side - 1 else 0
        dy = 1 if by == 0 else -1 if by == side - 1 else 0
        x, y = bx, by
        path = []
        while (x, y) not in dist:
            path.append((x, y))
            x, y = x + dx, y + dy
            assert 0 < x < side - 1 and 0 < y < side - 1, "door leads nowhere"
        for cx, cy in path:
            grid[cx][cy] = BLAST
    return grid, length


def write(grid, path):
    side = len(grid)
    with open(path, "wb") as f:
        for x in range(side):
            for y in range(side):
                f.write(b"%d\r\n" % grid[x][y])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "levels")
    os.makedirs(out, exist_ok=True)
    for n, plan in enumerate(LEVELS):
        grid = build(plan)
        write(grid, os.path.join(out, "Maze%d.VAD" % n))
        dist = distances(grid, plan["start"], plan["side"])
        print("Maze%d.VAD: %dx%d, path %d cells" % (n, plan["side"], plan["side"],
                                                    dist[plan["exit"]]))


if __name__ == "__main__":
    main()
