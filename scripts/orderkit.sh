# Shared by scripts/demo and the end-to-end tests: an order folder served by
# nginx on a loopback port, a tagged copy of the program, and a user's hands
# (xdotool) on it. Source it; every function fails loudly.
#
# With KIT_TLS set to a folder made by kit_tls_certs, nginx serves https with
# its server certificate and the order lists https addresses.

kit_die() { echo "error: $*" >&2; exit 1; }

# kit_random_file PATH BYTES: a file of random bytes.
kit_random_file() {
    mkdir -p "$(dirname "$1")"
    head -c "$2" /dev/urandom > "$1" || kit_die "cannot write $1"
}

# kit_tls_certs DIR: a CA of its own (DIR/ca.pem) and a certificate it signed
# for 127.0.0.1 and localhost (DIR/server.pem, DIR/server.key); kept when
# they are already there.
kit_tls_certs() {
    local dir=$1
    [ -s "$dir/ca.pem" ] && [ -s "$dir/server.pem" ] && [ -s "$dir/server.key" ] && return 0
    command -v openssl >/dev/null || kit_die "openssl is needed (scripts/install-deps installs it)"
    mkdir -p "$dir"
    (
        set -e
        cd "$dir"
        umask 077
        openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 \
            -subj "/CN=Orvane test CA" -keyout ca.key -out ca.pem \
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
        openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
            -subj "/CN=127.0.0.1" -keyout server.key -out server.csr
        printf '%s\n' "basicConstraints=CA:FALSE" "extendedKeyUsage=serverAuth" \
            "subjectAltName=IP:127.0.0.1,DNS:localhost" > server.ext
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 3650 \
            -extfile server.ext -out server.pem
        rm -f server.csr server.ext ca.srl
        chmod 644 ca.pem server.pem
    ) >/dev/null 2>"$dir/openssl.err" || kit_die "openssl failed: $(cat "$dir/openssl.err")"
    rm -f "$dir/openssl.err"
}

# kit_scheme: https when KIT_TLS is set, else http.
kit_scheme() {
    if [ -n "${KIT_TLS:-}" ]; then echo https; else echo http; fi
}

# kit_order_reply ORDERTOOL WWW PORT BLOCK [--skin] [--sign PRIVATE.pem ...]:
# the reply for the files under WWW/files (one folder per product,
# WWW/files/order.json for their properties), placed at the address the tag
# ORV 12345678 AB12CD34 0001 asks; a signed one is bound to that query
# unless the arguments name another (--order).
kit_order_reply() {
    local tool=$1 www=$2 port=$3 block=$4; shift 4
    local arg signing=no
    for arg in "$@"; do
        case $arg in
        --sign) signing=yes ;;
        --order) signing=bound ;;
        esac
    done
    if [ "$signing" = yes ]; then
        set -- "$@" --order ORV/12345678/AB12CD34/0001
    fi
    mkdir -p "$www/pakto.php/ORV/12345678/AB12CD34"
    "$tool" order "$www/files" "$www/pakto.php/ORV/12345678/AB12CD34/0001" \
        --base-url "$(kit_scheme)://127.0.0.1:$port/files" --block-size "$block" "$@" || kit_die "ordertool order failed"
}

# kit_nginx_start PREFIX WWW PORT [EXTRA]: nginx serving WWW, its config, logs
# and pid in PREFIX; EXTRA goes into the server block.
kit_nginx_start() {
    local prefix=$1 www=$2 port=$3 extra=${4:-}
    local nginx listen="listen 127.0.0.1:$port;" probe=(curl -s -o /dev/null)
    if [ -n "${KIT_TLS:-}" ]; then
        listen="listen 127.0.0.1:$port ssl; ssl_certificate \"$KIT_TLS/server.pem\"; ssl_certificate_key \"$KIT_TLS/server.key\";"
        probe+=(--cacert "$KIT_TLS/ca.pem")
    fi
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    [ -x "$nginx" ] || kit_die "nginx is not installed"
    mkdir -p "$prefix/tmp"
    cat > "$prefix/nginx.conf" <<CONF
daemon on;
master_process on;
worker_processes 1;
pid "$prefix/nginx.pid";
error_log "$prefix/error.log" warn;
events { worker_connections 256; }
http {
    # The last field tells the connection each request came on.
    log_format transfer '\$request_method \$uri \$status \$body_bytes_sent "\$http_range" \$connection';
    access_log "$prefix/access.log" transfer;
    client_body_temp_path "$prefix/tmp/body";
    proxy_temp_path "$prefix/tmp/proxy";
    fastcgi_temp_path "$prefix/tmp/fastcgi";
    uwsgi_temp_path "$prefix/tmp/uwsgi";
    scgi_temp_path "$prefix/tmp/scgi";
    default_type application/octet-stream;
    types { text/css css; image/png png; }
    server {
        $listen
        root "$www";
        location /pakto.ws.php/ { return 200 'OK'; }
        $extra
    }
}
CONF
    local user=""
    [ "$(id -u)" -eq 0 ] && user="user root;"
    [ -n "$user" ] && sed -i "1i $user" "$prefix/nginx.conf"
    "$nginx" -p "$prefix" -c "$prefix/nginx.conf" -e "$prefix/error.log" \
        || kit_die "nginx did not start: $(cat "$prefix/error.log" 2>/dev/null)"
    for _ in $(seq 50); do
        "${probe[@]}" "$(kit_scheme)://127.0.0.1:$port/" && return 0
        sleep 0.1
    done
    kit_die "nginx does not answer on port $port"
}

kit_nginx_stop() {
    local pidfile="$1/nginx.pid" master
    [ -f "$pidfile" ] || return 0
    master=$(cat "$pidfile")
    kill "$master" 2>/dev/null || return 0
    for _ in $(seq 100); do kill -0 "$master" 2>/dev/null || return 0; sleep 0.1; done
    # Still there after 10 s: the master and its workers go at once.
    pkill -9 -P "$master" 2>/dev/null
    kill -9 "$master" 2>/dev/null
    return 0
}

# kit_bytes_served PREFIX URI: body bytes nginx sent for URI.
kit_bytes_served() {
    awk -v uri="$2" '$2 == uri { sum += $4 } END { print sum + 0 }' "$1/access.log"
}

# kit_tagged_copy ORDERTOOL PROGRAM DEST: the program as a delivered copy.
kit_tagged_copy() {
    cp "$2" "$3" || kit_die "cannot copy $2"
    "$1" tag "$3" --process ORV --id 12345678 --code AB12CD34 --server 0001 || kit_die "tagging failed"
}

# kit_wait_for PATTERN FILE SECONDS: until FILE holds a line matching PATTERN.
kit_wait_for() {
    local deadline=$((SECONDS + $3))
    while [ $SECONDS -lt "$deadline" ]; do
        grep -q -- "$1" "$2" 2>/dev/null && return 0
        sleep 0.2
    done
    return 1
}

# kit_window PID: the program's main window, once it shows.
kit_window() {
    local deadline=$((SECONDS + 60)) id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --all --onlyvisible --pid "$1" --name 'Download ?Manager' 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

# kit_press_start WINDOW [LOG]: a click on the tool bar's Start button. Given
# the program's log, it clicks again until the log shows a product starting
# (up to five times): a click while the window is still settling can miss.
kit_press_start() {
    local tries=1
    xdotool mousemove --window "$1" 28 30 click 1
    [ -n "${2:-}" ] || return 0
    while ! kit_wait_for "starting download of" "$2" 3; do
        [ $tries -ge 5 ] && return 1
        tries=$((tries + 1))
        xdotool mousemove --window "$1" 28 30 click 1
    done
}
