def main():
    size = 200
    inside = 0
    for py in range(size):
        ci = py * 2.0 / size - 1.0
        row = 0
        for px in range(size):
            cr = px * 3.0 / size - 2.0
            zr = 0.0
            zi = 0.0
            k = 0
            while k < 50 and zr * zr + zi * zi <= 4.0:
                t = zr * zr - zi * zi + cr
                zi = 2.0 * zr * zi + ci
                zr = t
                k = k + 1
            if k == 50:
                row = row + 1
        inside = inside + row
        print(f"row {py}: {row}")
    print(inside)
main()
