# Finds the largest count of moving 32 x 32 sprites (one texture) that keeps
# the target frame rate, with the same doubling-then-halving search as the
# engine's side, and prints "GODOT_SPRITES <count>".
extends SceneTree

var texture
var sprites = []
var target_fps = 30.0
var frame = 0
var count = 250
var good = 0
var bad = 0
var warm = 0
var timed = 0
var start_us = 0

func _init():
	var wanted = OS.get_environment("KST_BENCH_TARGET_FPS")
	if wanted != "" and float(wanted) > 0.0:
		target_fps = float(wanted)
	Engine.target_fps = 0
	var image = Image.new()
	image.create(32, 32, false, Image.FORMAT_RGBA8)
	image.lock()
	for y in range(32):
		for x in range(32):
			var i = y * 32 + x
			image.set_pixel(x, y, Color8((i * 7) % 256, (i / 4) % 256, 200, 0 if x < 2 else 255))
	image.unlock()
	texture = ImageTexture.new()
	# Flags 0: nearest filter, no mipmaps, no repeat; the engine side asks
	# for the same.
	texture.create_from_image(image, 0)
	set_count(count)

func set_count(n):
	while sprites.size() > n:
		sprites.pop_back().free()
	while sprites.size() < n:
		var s = Sprite.new()
		s.texture = texture
		root.add_child(s)
		sprites.append(s)
	warm = 0
	timed = 0

func place(i, f):
	var phase = i * 0.618 + f * 0.05
	return Vector2(fmod(i * 37.0, 1248.0) + 16.0 + 8.0 * sin(phase), fmod(i * 23.0, 688.0) + 16.0 + 8.0 * cos(phase))

func measured(fps):
	if fps >= target_fps:
		good = count
	else:
		bad = count
	if bad == 0:
		count *= 2
	elif bad - good <= good / 50 + 1:
		print("GODOT_SPRITES %d" % good)
		quit()
		return
	else:
		count = good + (bad - good) / 2
	set_count(count)

func _idle(_delta):
	frame += 1
	for i in range(sprites.size()):
		sprites[i].position = place(i, frame)
	if warm < 5:
		warm += 1
		if warm == 5:
			start_us = OS.get_ticks_usec()
		return false
	timed += 1
	if timed == 20:
		measured(20.0 / ((OS.get_ticks_usec() - start_us) / 1000000.0))
	return false
